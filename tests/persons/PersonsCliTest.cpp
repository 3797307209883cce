/*
 * Runs the command-line tool as a user would and checks its exit code, both output streams and the
 * files it leaves. The suite's gallery has nobody enrolled, so each test puts into its work folder
 * what it needs: the cascade, empty tables or persons it enrols itself. Within a test the commands
 * build on each other through that folder, so their order matters. JSON output is mostly parsed
 * before it is compared, while short fixed answers are compared as text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "common/CliRun.h"
#include "common/Enrolment.h"
#include "common/FaceDbSchema.h"
#include "common/PhotoSet.h"
#include "common/SuiteGalleryTest.h"
#include "common/TempDir.h"
#include "db/DbConnection.h"

namespace {

namespace fs = std::filesystem;

// A parse error fails the test and shows the text, but does not stop it: the caller gets a null
// document, whose array and object are empty. Callers therefore assert the size of an array before
// they index it.
QJsonDocument Json(const std::string& text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return document;
}

// Gives UTF-8, as in the literals it is compared with. A value that is no string reads as empty
// text.
std::string Text(const QJsonValue& value) { return value.toString().toStdString(); }

std::set<std::string> FileNames(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

// Makes a database that is usable but holds nobody, which recognise must tell apart from a missing
// one. The connection ends with the function, before the tool runs.
void MakeEmptyTables(const fs::path& folder) {
    DbConnection db;
    db.Open((folder / "face.db").c_str());
    db.RunStatement(face_db_schema::kFacedata);
    db.RunStatement(face_db_schema::kCoeff);
}

class PersonsCliTest : public SuiteGalleryTest {
protected:
    static void SetUpTestSuite() { EnrolForSuite({}); }

    // Builds the command line in the order the tests use: the command, its options, then the
    // training photos.
    static std::vector<std::string> EnrolArgs(const PhotoSet& set,
                                              std::vector<std::string> options) {
        std::vector<std::string> args{"enrol"};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), set.training.begin(), set.training.end());
        return args;
    }
};

TEST_F(PersonsCliTest, EnrolListAndRecogniseInTheCurrentFolder) {
    CopyCascadeInto(m_work.Path());
    // Quotes, an apostrophe, a semicolon, a backslash and a letter outside ASCII: the name must
    // come through SQL and JSON unchanged.
    const std::string name = "Grace \"Amazing\" O'Hopper; \\ Zoë";
    // Control characters, which JSON has to escape. The space after \x01 ends the escape; without
    // it the e of "end" would be read as another hex digit.
    const std::string info = "tab\there\nnew line \x01 end";
    CliRun run =
        RunCli(m_work.Path(), EnrolArgs(s_grace, {"--name", name, "--address", "Arlington",
                                                  "--occupation", "admiral", "--info", info}));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Standard output carries nothing but the new id, so a script can read it directly; the
    // progress messages go to standard error.
    EXPECT_EQ(run.out, "1\n");
    EXPECT_EQ(run.err, "Training Done.\nTraining Data has been Saved.\n");
    // Blank details get the Training Zone's texts; a blank is only the empty text.
    run = RunCli(m_work.Path(), EnrolArgs(s_eileen, {"--name", "", "--occupation", " "}));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "2\n");

    run = RunCli(m_work.Path(), {"list", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const QJsonArray persons = Json(run.out).array();
    ASSERT_EQ(persons.size(), 2);
    const QJsonObject grace = persons[0].toObject(), eileen = persons[1].toObject();
    EXPECT_EQ(grace["id"].toInt(), 1);
    // The value depends on the photos, so only its sign is checked.
    EXPECT_GT(grace["threshold"].toDouble(), 0.0);
    EXPECT_EQ(Text(grace["name"]), name);
    EXPECT_EQ(Text(grace["address"]), "Arlington");
    EXPECT_EQ(Text(grace["occupation"]), "admiral");
    EXPECT_EQ(Text(grace["otherinfo"]), info);
    EXPECT_EQ(eileen["id"].toInt(), 2);
    EXPECT_EQ(Text(eileen["name"]), "No Name Entered");
    EXPECT_EQ(Text(eileen["address"]), "No Address Entered");
    EXPECT_EQ(Text(eileen["occupation"]), " ");
    EXPECT_EQ(Text(eileen["otherinfo"]), "No Extra Info Entered");

    run = RunCli(m_work.Path(), {"list"});
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the list begins with person 1.
    EXPECT_EQ(run.out.rfind("1\t", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("\n2\t"), std::string::npos) << run.out;

    run = RunCli(m_work.Path(), {"recognise", s_grace.probe});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The plain form prints the details as they were entered, including the tab and the line break
    // in the extra information.
    EXPECT_EQ(run.out, " Face Found\n\n Name: " + name +
                           " \n\n Address: Arlington \n\n Occupation: admiral \n\n Extra "
                           "Information: " +
                           info + " \n\n\n");

    run = RunCli(m_work.Path(), {"recognise", "--json", s_eileen.probe});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    QJsonObject result = Json(run.out).object();
    EXPECT_EQ(result["match"].toInt(), 2);
    ASSERT_TRUE(result["score"].isDouble());
    QJsonArray scores = result["persons"].toArray();
    ASSERT_EQ(scores.size(), 2);
    // The persons come in the order of their ids, so index 1 is Eileen. Her score must be the one
    // given for the match, and Grace's must be higher: the lowest score wins.
    EXPECT_EQ(scores[1].toObject()["score"].toDouble(), result["score"].toDouble());
    EXPECT_GT(scores[0].toObject()["score"].toDouble(), result["score"].toDouble());
    EXPECT_FALSE(scores[0].toObject().contains("skipped"));

    // A person whose stored face is gone is skipped, with the reason.
    fs::remove(m_work.Path() / "images" / "2img0.jpg");
    // Eileen can no longer be compared, but she is still listed, with a null score and a reason
    // that names the missing file.
    run = RunCli(m_work.Path(), {"recognise", "--json", s_eileen.probe});
    result = Json(run.out).object();
    scores = result["persons"].toArray();
    ASSERT_EQ(scores.size(), 2);
    EXPECT_TRUE(scores[1].toObject()["score"].isNull());
    EXPECT_NE(Text(scores[1].toObject()["skipped"]).find("2img0.jpg"), std::string::npos);
    // Whether Eileen's probe now matches Grace is left open; the JSON and the exit code only have
    // to agree, null going with 1.
    EXPECT_EQ(result["match"].isNull(), run.exitCode == 1);
}

TEST_F(PersonsCliTest, DataFolderHoldsTheFilesWhateverTheCascadePath) {
    const fs::path data = m_work.Path() / "data", elsewhere = m_work.Path() / "elsewhere";
    fs::create_directories(data);
    fs::create_directories(elsewhere);
    // The tool runs in a third folder, so a file written to the current folder or beside the
    // cascade would show up in the checks below.
    const CliRun run = RunCli(elsewhere, EnrolArgs(s_grace, {"--data", data.string(), "--cascade",
                                                             ORVANTA_CASCADE, "--name", "Grace"}));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "1\n");
    // The exact set also shows that the cascade is not copied into the data folder and no journal
    // is left behind.
    EXPECT_EQ(FileNames(data), (std::set<std::string>{"face.db", "images"}));
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_FALSE(fs::exists(fs::path(ORVANTA_CASCADE).parent_path() / "face.db"));
}

TEST_F(PersonsCliTest, RecogniseWithoutDatabaseCreatesNone) {
    CopyCascadeInto(m_work.Path());
    const CliRun run = RunCli(m_work.Path(), {"recognise", "--json", s_grace.probe});
    EXPECT_EQ(run.exitCode, 2);
    // Even with --json a failure prints nothing on standard output; the reason goes to standard
    // error.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "No Database Exist to Match the Image\n");
    EXPECT_EQ(FileNames(m_work.Path()), (std::set<std::string>{"haarcascade_frontalface_alt.xml"}));
}

TEST_F(PersonsCliTest, NobodyEnrolledIsNoMatch) {
    CopyCascadeInto(m_work.Path());
    MakeEmptyTables(m_work.Path());
    CliRun run = RunCli(m_work.Path(), {"recognise", s_grace.probe});
    // With tables but no persons the answer is an ordinary "no match", 1, and not the 2 given when
    // there is no database.
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.out, "Sorry No Face was found\n");
    run = RunCli(m_work.Path(), {"recognise", "--json", s_grace.probe});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    // Compared as text, so the spacing and the order of the keys are fixed too.
    EXPECT_EQ(run.out, "{\"match\": null, \"score\": null, \"persons\": []}\n");
    run = RunCli(m_work.Path(), {"list", "--json"});
    EXPECT_EQ(run.out, "[]\n");
}

struct ErrorCase {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    const char* message;        // the start of standard error
    // Has a default, so that most cases can leave it out.
    bool notADatabase = false;  // face.db holds something else
};

// Names the case in test listings.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class CliErrorTest : public PersonsCliTest, public testing::WithParamInterface<ErrorCase> {};

TEST_P(CliErrorTest, ReportsAndExits) {
    const ErrorCase& c = GetParam();
    CopyCascadeInto(m_work.Path());
    MakeEmptyTables(m_work.Path());
    // Serves two cases: enrol cannot make its images folder, and --data images names something
    // that is no folder.
    std::ofstream(m_work.Path() / "images") << "a file where the folder should be";
    // Replaces the database made above, so it has to come after it. The text lacks the header with
    // which SQLite files begin.
    if (c.notADatabase) std::ofstream(m_work.Path() / "face.db") << std::string(4096, 'x');
    std::vector<std::string> args = c.args;
    // The case gives only the command; the photos are added here.
    if (args[0] == "enrol") args = EnrolArgs(s_grace, {});
    const CliRun run = RunCli(m_work.Path(), args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(run.out, "");
    // A case needs to give only a part of the message, such as "Could not read picture: " without
    // the path that follows.
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
}

// The same broken database gives 2 for recognise and 1 for list, since 1 from recognise means no
// match. x.jpg is never made, yet those cases expect the database or the folder to be reported,
// not the photo. The enrol case shows that training is finished before the images folder is
// needed.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliErrorTest,
    testing::Values(
        ErrorCase{"UnreadablePhoto", {"recognise", "missing.jpg"}, 2, "Could not read picture: "},
        ErrorCase{"PhotoWithoutAFace",
                  {"recognise", TestData("fruits.jpg")},
                  2,
                  "No face was found in the picture\n"},
        ErrorCase{"DataIsNoFolder",
                  {"recognise", "--data", "images", "x.jpg"},
                  2,
                  "orvanta-cli recognise: no folder images"},
        ErrorCase{"NotADatabase", {"recognise", "x.jpg"}, 2, "SQLITE_NOTADB[26]: ", true},
        ErrorCase{"ListNotADatabase", {"list"}, 1, "SQLITE_NOTADB[26]: ", true},
        ErrorCase{"ImagesFolderCannotBeMade", {"enrol"}, 1, "Training Done.\nCould not create"},
        ErrorCase{"NoPhoto", {"recognise"}, 2, "orvanta-cli recognise: no photo given"}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

}  // namespace
