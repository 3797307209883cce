/*
 * Checks what the tool does when the faces being enrolled already match somebody in the gallery:
 * it warns and enrols, or refuses under --no-duplicates. Before each test the fixture enrols two
 * different persons through the tool itself, which gives them ids 1 and 2, and the tests count on
 * those numbers. The tests then enrol the first person's photos again, singly or through
 * enrol-folder, and compare the messages, the JSON and the number of persons stored.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <QJsonArray>
#include <QJsonObject>

#include "common/CliRun.h"
#include "common/JsonLines.h"
#include "common/PhotoSet.h"
#include "common/SuiteGalleryTest.h"

namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Grace and Eileen enrolled through the tool; each test then enrols or recognises again.
class DuplicateEnrolTest : public SuiteGalleryTest {
protected:
    static void SetUpTestSuite() { EnrolForSuite({}); }

    // Enrolling into the copied gallery must give ids 1 and 2 in this order. An ASSERT that fails
    // in SetUp keeps the test body from running on other ids. The two EXPECT_FALSE checks show
    // that neither the first person nor a different second one sets off the warning.
    void SetUp() override {
        CopyToWork();
        const CliRun grace = Enrol(s_grace, "Grace");
        ASSERT_EQ(grace.out, "1\n") << grace.err;
        EXPECT_FALSE(Contains(grace.err, "already match")) << grace.err;
        const CliRun eileen = Enrol(s_eileen, "Eileen");
        ASSERT_EQ(eileen.out, "2\n") << eileen.err;
        EXPECT_FALSE(Contains(eileen.err, "already match")) << "no duplicate: " << eileen.err;
    }

    // Builds "enrol --name NAME", then the options, then the training photos, and runs it in the
    // work folder. Two calls with the same set therefore give the tool identical pictures.
    CliRun Enrol(const PhotoSet& set, const std::string& name,
                 const std::vector<std::string>& options = {}) const {
        std::vector<std::string> args{"enrol", "--name", name};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), set.training.begin(), set.training.end());
        return RunCli(m_work.Path(), args);
    }

    // Counts the persons through the "persons" array of a recognise report. If the tool printed no
    // line, at(0) throws and the test fails instead of going on with a count of 0.
    std::size_t Enrolled() const {
        const CliRun run = RunCli(m_work.Path(), {"recognise", "--json", s_eileen.probe});
        return static_cast<std::size_t>(JsonLines(run.out).at(0)["persons"].toArray().size());
    }
};

// The same person enrolled twice is warned of, still enrolled, and still named afterwards, the
// report naming the other entry.
TEST_F(DuplicateEnrolTest, EnrolledTwiceIsWarnedOfAndStillNamedWithTheOtherEntry) {
    // Same photos under another name, so the faces are as close to person 1 as they can be. The
    // new entry still gets the next id, 3.
    const CliRun again = Enrol(s_grace, "Grace again");
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, "3\n");
    EXPECT_TRUE(Contains(again.err,
                         "orvanta-cli enrol: the faces already match person 1 (Grace): "
                         "enrolled all the same\n"))
        << again.err;

    const CliRun json =
        RunCli(m_work.Path(), {"recognise", "--method", "lbp", "--json", s_grace.probe});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    const QJsonObject result = JsonLines(json.out).at(0);
    // Entries 1 and 3 were made from the same photos, so either may come out as the nearest. What
    // follows is derived from the one named: if it is 1, the other entry must be 3 with the name
    // "Grace again"; if it is 3, the other must be 1, "Grace".
    const int named = result["match"].toInt();
    ASSERT_TRUE(named == 1 || named == 3) << json.out;
    // A missing key gives an empty object, whose id reads as 0, so a report without the other
    // entry fails the next check.
    const QJsonObject other = result["nearlyAsClose"].toObject();
    EXPECT_EQ(other["id"].toInt(), named == 1 ? 3 : 1) << json.out;
    EXPECT_EQ(other["name"].toString().toStdString(), named == 1 ? "Grace again" : "Grace");

    const CliRun text = RunCli(m_work.Path(), {"recognise", "--method", "lbp", s_grace.probe});
    EXPECT_TRUE(Contains(text.out, named == 1 ? " Nearly as close: Grace again (person 3) \n\n"
                                              : " Nearly as close: Grace (person 1) \n\n"))
        << text.out;
}

TEST_F(DuplicateEnrolTest, NoDuplicatesStoresNothingAndSaysWhy) {
    const CliRun refused = Enrol(s_grace, "Grace again", {"--no-duplicates"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_TRUE(Contains(refused.err,
                         "orvanta-cli enrol: the faces already match person 1 "
                         "(Grace): not enrolled (--no-duplicates)\n"))
        << refused.err;
    EXPECT_FALSE(Contains(refused.err, "Saved")) << refused.err;
    // Still the two persons from SetUp: the refusal left no third entry behind.
    EXPECT_EQ(Enrolled(), 2u);
    // A person nobody matches is enrolled under the option as ever.
    const CliRun messi = Enrol(s_messi, "Messi", {"--no-duplicates"});
    // Id 3 also shows that the refused enrolment used up no number.
    EXPECT_EQ(messi.out, "3\n") << messi.err;
    EXPECT_FALSE(Contains(messi.err, "already match")) << messi.err;
}

TEST_F(DuplicateEnrolTest, EnrolFolderWarnsInItsJsonAndSkipsUnderNoDuplicates) {
    const fs::path tree = m_work.Path() / "people";
    // The folder names sort as "grace2" before "messi", which fixes the order of the report lines
    // indexed below.
    for (const auto& [name, set] : {std::pair{"grace2", &s_grace}, std::pair{"messi", &s_messi}}) {
        fs::create_directories(tree / name);
        for (std::size_t i = 0; i < set->training.size(); ++i)
            fs::copy_file(set->training[i], tree / name / (std::to_string(i + 1) + ".jpg"));
    }

    const CliRun skipped =
        RunCli(m_work.Path(), {"enrol-folder", "--json", "--no-duplicates", tree.string()});
    // One skipped person is enough for exit code 1, although the other was enrolled.
    EXPECT_EQ(skipped.exitCode, 1) << skipped.err;
    const std::vector<QJsonObject> lines = JsonLines(skipped.out);
    // Two persons with six photo lines and one closing line each: 2 x 7 = 14. The closing lines
    // are therefore at index 6 and 13.
    ASSERT_EQ(lines.size(), 14u) << skipped.out;
    const QJsonObject grace = lines[6];
    // Qt calls a missing key undefined, not null, so this holds only if the report writes "id":
    // null.
    EXPECT_TRUE(grace["id"].isNull());
    EXPECT_EQ(grace["skipped"].toString().toStdString(),
              "the faces already match person 1 (Grace)");
    EXPECT_EQ(grace["duplicateOf"].toObject()["id"].toInt(), 1);
    EXPECT_EQ(grace["duplicateOf"].toObject()["name"].toString().toStdString(), "Grace");
    EXPECT_EQ(lines[13]["id"].toInt(), 3) << "the other person is enrolled";
    EXPECT_FALSE(lines[13].contains("duplicateOf"));
    EXPECT_EQ(Enrolled(), 3u);

    // The same tree again without the option. The person enrolled as 3 by the first run is now a
    // duplicate as well, so both folders are warned of, both are enrolled, and the exit code is 0.
    const CliRun warned = RunCli(m_work.Path(), {"enrol-folder", "--json", tree.string()});
    EXPECT_EQ(warned.exitCode, 0) << warned.err;
    const std::vector<QJsonObject> again = JsonLines(warned.out);
    ASSERT_EQ(again.size(), 14u) << warned.out;
    EXPECT_EQ(again[6]["id"].toInt(), 4);
    EXPECT_EQ(again[6]["duplicateOf"].toObject()["id"].toInt(), 1);
    EXPECT_EQ(again[13]["duplicateOf"].toObject()["id"].toInt(), 3);
    EXPECT_TRUE(Contains(warned.err,
                         "grace2: the faces already match person 1 (Grace): enrolled "
                         "all the same\n"))
        << warned.err;
}

}  // namespace
