/*
 * Runs recognise on a three-person gallery and checks its options, reports and exit codes. The
 * tests read scores from a plain JSON run first and derive limits and expected orders from them,
 * so no score is written into the code. A lower score is a better match. Exit code 0 means a
 * match, 1 that a photo went unmatched, and 2 that a photo failed or the arguments were wrong.
 * Tests may delete or add gallery files, because each has its own copy.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "common/CliRun.h"
#include "common/JsonLines.h"
#include "common/PhotoSet.h"
#include "common/SuiteGalleryTest.h"
#include "common/TempDir.h"

namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A PNG of 68 bytes whose header claims 100,000 x 100,000 pixels: the decoder refuses it by
// throwing.
void WriteHugePngHeader(const fs::path& file) {
    // The array has no terminator, so sizeof is exactly the number of bytes to write.
    const unsigned char bytes[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
        0x44, 0x52, 0x00, 0x01, 0x86, 0xa0, 0x00, 0x01, 0x86, 0xa0, 0x08, 0x02, 0x00, 0x00,
        0x00, 0x27, 0x30, 0x9c, 0x9f, 0x00, 0x00, 0x00, 0x0b, 0x49, 0x44, 0x41, 0x54, 0x78,
        0x9c, 0x63, 0x60, 0x40, 0x05, 0x00, 0x00, 0x10, 0x00, 0x01, 0x39, 0xbd, 0x8f, 0x65,
        0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    // Binary mode keeps the 0x0a bytes from being turned into line ends on platforms that
    // translate them. The temporary stream closes at the end of the statement, so the file is
    // complete before the program is run on it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// A gallery of three persons, enrolled once for the suite; each test works on a copy.
class RecogniseOptionsTest : public SuiteGalleryTest {
protected:
    // The order fixes the ids the tests expect: Grace 1, Messi 2, Eileen 3.
    static void SetUpTestSuite() { EnrolForSuite({"Grace", "Messi", "Eileen"}); }

    void SetUp() override { CopyToWork(); }

    // Takes the arguments by value, so putting the command name in front leaves the caller's list
    // alone.
    CliRun Recognise(std::vector<std::string> args) const {
        args.insert(args.begin(), "recognise");
        return RunCli(m_work.Path(), args);
    }

    // The scores of the probe, by id, from the plain JSON report.
    std::map<int, double> Scores(const std::string& probe) const {
        // No limit is given here, so the scores are free of any --max-score effect. When the run
        // prints no report, at(0) throws and the test fails there.
        const CliRun run = Recognise({"--json", probe});
        std::map<int, double> scores;
        for (const auto& person : JsonLines(run.out).at(0)["persons"].toArray())
            scores[person.toObject()["id"].toInt()] = person.toObject()["score"].toDouble();
        return scores;
    }
};

TEST_F(RecogniseOptionsTest, MaxScoreTurnsDownAWeakBestMatch) {
    const std::map<int, double> scores = Scores(s_eileen.probe);
    ASSERT_EQ(scores.size(), 3u);
    const double best = scores.at(3);
    // The limits below are fractions of the best score; with a best of 0 they would be 0 too and
    // turn nothing down.
    ASSERT_GT(best, 0.0) << "a strong match would leave no room below it";
    for (const auto& [id, score] : scores) EXPECT_GE(score, best) << id;

    const CliRun plain = Recognise({s_eileen.probe});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    ASSERT_TRUE(Contains(plain.out, " Name: Eileen ")) << plain.out;
    // At or above the best score the answer is the plain one.
    for (const double s : {best, best * 2}) {
        // std::to_string keeps six decimals and may round a score down, which would put the limit
        // below it. The small factor makes up for that: 12.3456784 alone would print as 12.345678,
        // but with the factor it prints as 12.345691.
        const CliRun run = Recognise({"--max-score", std::to_string(s * 1.000001), s_eileen.probe});
        EXPECT_EQ(run.exitCode, 0) << s;
        EXPECT_EQ(run.out, plain.out) << s;
    }
    // One percent below the best is enough to refuse it: a best of 50 would meet a limit of 49.5.
    // The other persons score no lower, so nobody else can take the match.
    CliRun run = Recognise({"--max-score", std::to_string(best * 0.99), s_eileen.probe});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "Sorry No Face was found\n");
    EXPECT_TRUE(Contains(run.err, "(person 3), is above --max-score")) << run.err;

    // The best score is above 0, so this limit refuses everybody. The match and score become null,
    // yet the report still lists all three persons.
    run = Recognise({"--json", "--max-score", "0", s_eileen.probe});
    EXPECT_EQ(run.exitCode, 1);
    const QJsonObject json = JsonLines(run.out).at(0);
    EXPECT_TRUE(json["match"].isNull());
    EXPECT_TRUE(json["score"].isNull());
    EXPECT_EQ(json["persons"].toArray().size(), 3);
}

TEST_F(RecogniseOptionsTest, TopListsTheBestPersonsInScoreOrder) {
    const std::map<int, double> scores = Scores(s_grace.probe);
    // 7 asks for more persons than are enrolled; the list then stops at 3 without an error.
    for (const int k : {1, 2, 3, 7}) {
        const CliRun run = Recognise({"--json", "--top", std::to_string(k), s_grace.probe});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const QJsonObject json = JsonLines(run.out).at(0);
        const QJsonArray top = json["top"].toArray();
        // Must be an ASSERT, since the checks after it read top[0].
        ASSERT_EQ(top.size(), std::min(k, 3)) << run.out;
        EXPECT_EQ(top[0].toObject()["id"].toInt(), json["match"].toInt());
        EXPECT_EQ(Text(top[0].toObject()["name"]), "Grace");
        for (int i = 0; i < top.size(); ++i) {
            const QJsonObject entry = top[i].toObject();
            // The scores must equal those of the plain run exactly: --top selects and orders, but
            // does not change them.
            EXPECT_EQ(entry["score"].toDouble(), scores.at(entry["id"].toInt()));
            if (i > 0) {
                EXPECT_GE(entry["score"].toDouble(), top[i - 1].toObject()["score"].toDouble());
            }
        }
    }
    const CliRun run = Recognise({"--top", "2", s_grace.probe});
    EXPECT_EQ(run.exitCode, 0);
    // rfind with position 0 can match only at the start, so this tests for a prefix. With a single
    // photo no path stands above the answer.
    EXPECT_EQ(run.out.rfind(" Face Found\n\n Name: Grace ", 0), 0u) << run.out;
    EXPECT_TRUE(Contains(run.out, "\n\nBest 2:\n  1. person 1, score ")) << run.out;
    EXPECT_TRUE(Contains(run.out, "\n  2. person ")) << run.out;
}

TEST_F(RecogniseOptionsTest, RecognizeIsTheSameCommand) {
    const CliRun british = Recognise({"--json", s_messi.probe});
    const CliRun american = RunCli(m_work.Path(), {"recognize", "--json", s_messi.probe});
    EXPECT_EQ(american.exitCode, british.exitCode);
    EXPECT_EQ(american.out, british.out);
    EXPECT_EQ(JsonLines(american.out).at(0)["match"].toInt(), 2);
    EXPECT_EQ(RunCli(m_work.Path(), {"recognize", "--help"}).out,
              RunCli(m_work.Path(), {"recognise", "--help"}).out);
}

TEST_F(RecogniseOptionsTest, SeveralPhotosOneReportEach) {
    // The unreadable photo stands in the middle to show that the run goes on after it. Its failure
    // still decides the exit code, although the other two match.
    CliRun run = Recognise({"--json", s_grace.probe, "missing.jpg", s_eileen.probe});
    EXPECT_EQ(run.exitCode, 2);
    std::vector<QJsonObject> lines = JsonLines(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out;
    EXPECT_EQ(Text(lines[0]["photo"]), s_grace.probe);
    EXPECT_EQ(lines[0]["match"].toInt(), 1);
    EXPECT_EQ(Text(lines[1]["photo"]), "missing.jpg");
    EXPECT_EQ(Text(lines[1]["error"]), "Could not read picture: missing.jpg");
    EXPECT_EQ(lines[2]["match"].toInt(), 3);
    // The path appears twice because the program puts the photo's name before a message that
    // already holds it.
    EXPECT_EQ(run.err, "missing.jpg: Could not read picture: missing.jpg\n");

    run = Recognise({s_grace.probe, s_messi.probe});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.rfind(s_grace.probe + ":\n Face Found\n\n Name: Grace ", 0), 0u) << run.out;
    EXPECT_TRUE(Contains(run.out, "\n" + s_messi.probe + ":\n Face Found\n\n Name: Messi "))
        << run.out;

    // One unmatched photo makes the run's code 1.
    const double eileenBest = Scores(s_eileen.probe).at(3);
    run = Recognise(
        {"--max-score", std::to_string(eileenBest * 0.99), s_grace.probe, s_eileen.probe});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(run.out, s_eileen.probe + ":\nSorry No Face was found\n")) << run.out;
}

TEST_F(RecogniseOptionsTest, SkippedPersonsAreCountedAndNoneComparedIsAnError) {
    // One missing picture is enough to leave out the whole of person 2, while the others are still
    // compared and Grace is found.
    fs::remove(m_work.Path() / "images" / "2img3.jpg");
    CliRun run = Recognise({"--json", s_grace.probe});
    EXPECT_EQ(run.exitCode, 0);
    QJsonObject json = JsonLines(run.out).at(0);
    EXPECT_EQ(json["skipped"].toInt(), 1);
    EXPECT_EQ(json["match"].toInt(), 1);
    EXPECT_TRUE(Contains(run.err, "person 2 skipped: cannot read ")) << run.err;
    EXPECT_TRUE(Contains(run.err, "1 of 3 enrolled persons skipped")) << run.err;

    // With no pictures left nobody can be compared, which is an error (2) and not a missing match
    // (1).
    fs::remove_all(m_work.Path() / "images");
    for (const bool asJson : {false, true}) {
        std::vector<std::string> args{s_grace.probe};
        if (asJson) args.push_back("--json");
        run = Recognise(args);
        EXPECT_EQ(run.exitCode, 2) << asJson;
        EXPECT_TRUE(Contains(run.err, "none of the 3 enrolled persons could be compared"))
            << run.err;
        // JSON output still gets a report with the skipped count; text output stays empty and the
        // reason goes to stderr alone.
        if (asJson) {
            json = JsonLines(run.out).at(0);
            EXPECT_EQ(json["skipped"].toInt(), 3);
            EXPECT_TRUE(json["match"].isNull());
        } else {
            EXPECT_EQ(run.out, "");
        }
    }
}

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    // A part of the expected stderr text, not the whole of it.
    const char* message;
};

// Names the case in test listings.
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

// GoogleTest treats this as a suite of its own, so the inherited set-up enrols the three persons
// for it as well, and each case gets a fresh copy.
class RecogniseUsageTest : public RecogniseOptionsTest,
                           public testing::WithParamInterface<UsageCase> {};

TEST_P(RecogniseUsageTest, ExitsTwoWithTheReason) {
    // Written for every case, though only HugePicture names it; the relative name is looked up
    // from the gallery copy the program runs in.
    WriteHugePngHeader(m_work.Path() / "huge.png");
    const CliRun run = Recognise(GetParam().args);
    EXPECT_EQ(run.exitCode, 2);
    // This holds for HugePicture too: with a single photo, --json prints no error line, unlike a
    // run over several photos.
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(Contains(run.err, GetParam().message)) << run.err;
}

// GoogleTest allows only letters, digits and underscores in the generated test names, and they
// must differ, so keep each name to that. In the option cases x.jpg only fills the photo's place;
// the expected message is about the option's value.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecogniseUsageTest,
    testing::Values(
        UsageCase{"NoPhoto", {}, "orvanta-cli recognise: no photo given"},
        UsageCase{
            "MaxScoreNotANumber", {"--max-score", "low", "x.jpg"}, "--max-score needs a number"},
        UsageCase{"MaxScoreNegative", {"--max-score", "-1", "x.jpg"}, "--max-score needs a number"},
        UsageCase{"MaxScoreNan", {"--max-score", "nan", "x.jpg"}, "--max-score needs a number"},
        UsageCase{"TopZero", {"--top", "0", "x.jpg"}, "--top needs a whole number"},
        UsageCase{"TopFraction", {"--top", "1.5", "x.jpg"}, "--top needs a whole number"},
        UsageCase{"HugePicture", {"--json", "huge.png"}, "Could not read picture: huge.png"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
