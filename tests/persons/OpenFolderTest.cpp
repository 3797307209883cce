/*
 * Checks what happens when a working folder is opened and its face.db or its images are not as the
 * store left them. LayoutTest works in-process: it builds tables from SQL in an empty folder and
 * compares the answer of OpenFolder with the exact text expected. The later suites copy a finished
 * gallery, change the copy through a connection or plain file writes, run the command-line tool on
 * it, and then look at what is left on disk. Connections that change a database sit in a scope of
 * their own, so they are gone before the tool opens the same file.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "common/CliRun.h"
#include "common/FaceDbSchema.h"
#include "common/PhotoSet.h"
#include "common/SuiteGalleryTest.h"
#include "common/TempDir.h"
#include "db/DbConnection.h"
#include "persons/PersonStore.h"
#include "persons/WholePersons.h"

namespace {

namespace fs = std::filesystem;

using face_db_schema::kCoeff;
using face_db_schema::kFacedata;

// Looks only at the folder itself, not below it, and a subfolder counts by its name. The set makes
// comparisons independent of the order in which the directory is read.
std::set<std::string> FileNames(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

struct LayoutCase {
    const char* name;
    // May hold several statements, which are run together in one call.
    std::string sql;      // makes the tables
    std::string problem;  // what OpenFolder says; empty: the folder can be used
};

// Names the case in test listings.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class LayoutTest : public testing::TestWithParam<LayoutCase> {};

// The tables are made on the same connection that the store then checks. Comparing the whole
// message also fixes which problem is named when there are several: with name and threshold
// swapped, columns 2 and 3 both differ, but only column 2 is reported.
TEST_P(LayoutTest, OpenFolderSaysWhatIsWrong) {
    TempDir work;
    DbConnection db;
    db.Open(work.File("face.db").c_str());
    db.RunStatement(GetParam().sql.c_str());
    EXPECT_EQ(PersonStore(db, work.File("images/")).OpenFolder(), GetParam().problem);
}

// Start of the messages about columns; a case adds the table's name, the column's number counted
// from 1, and what differs.
const std::string kUnusable = "face.db cannot be used: in its table ";

// An expected problem of "" means the layout is accepted. That covers tables that are not there
// yet, as in OnlyCoeff, and names in other letter case. Triggers and views are refused only when
// they concern the store's own tables, however these are written: FaceData, "coeff" in quotes or
// [facedata] in brackets. The last case has a column facedata_id, which contains a table's name
// without being it, and must be accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutTest,
    testing::Values(
        LayoutCase{"AsCreated", std::string(kFacedata) + kCoeff, ""}, LayoutCase{"Empty", "", ""},
        LayoutCase{"OnlyCoeff", kCoeff, ""},
        LayoutCase{"OtherLetterCase",
                   "CREATE TABLE facedata(ID INTEGER PRIMARY KEY,Threshold FLOAT,name CHAR(50),"
                   "address char(50),occupation char(50),otherinfo char(100));",
                   ""},
        // Not the row id: inserts would leave it NULL.
        LayoutCase{"IdDeclaredInt",
                   "create table facedata(id int primary key,threshold float,name char(50),"
                   "address char(50),occupation char(50),otherinfo char(100));",
                   kUnusable + "facedata, column 1 is \"id int primary key\" where \"id integer "
                               "primary key\" is expected"},
        LayoutCase{"IdNotTheKey",
                   "create table facedata(id integer,threshold float,name char(50),"
                   "address char(50),occupation char(50),otherinfo char(100));",
                   kUnusable + "facedata, column 1 is \"id integer\" where \"id integer primary "
                               "key\" is expected"},
        // Readers take the details by position: the name would read as the threshold.
        LayoutCase{"ColumnsInAnotherOrder",
                   "create table facedata(id integer primary key,name char(50),threshold float,"
                   "address char(50),occupation char(50),otherinfo char(100));",
                   kUnusable + "facedata, column 2 is \"name char(50)\" where \"threshold float\" "
                               "is expected"},
        LayoutCase{"ColumnMissing",
                   "create table facedata(id integer primary key,threshold float,name char(50),"
                   "address char(50),occupation char(50));",
                   kUnusable + "facedata, column 6 \"otherinfo char(100)\" is missing"},
        LayoutCase{"ColumnAdded",
                   "create table facedata(id integer primary key,threshold float,name char(50),"
                   "address char(50),occupation char(50),otherinfo char(100),photo blob);",
                   kUnusable + "facedata, column 7 \"photo blob\" is not one of its columns"},
        LayoutCase{"CoeffOfOneColumn", std::string(kFacedata) + "create table coeff(id int);",
                   kUnusable + "coeff, column 2 \"norm1 float\" is missing"},
        LayoutCase{"CoeffIdInteger",
                   std::string(kFacedata) +
                       "create table coeff(id integer,norm1 float,norm2 float,norm3 float,norm4 "
                       "float,norm5 float);",
                   kUnusable + "coeff, column 1 is \"id integer\" where \"id int\" is expected"},
        // Whatever a trigger does, the store's writes would not be what they seem.
        LayoutCase{"TriggerOnFacedata",
                   std::string(kFacedata) + kCoeff +
                       "create trigger Lose after insert on FaceData begin delete from facedata "
                       "where id = new.id; end;",
                   "face.db cannot be used: the trigger Lose acts on its table facedata"},
        LayoutCase{"TriggerOnCoeff",
                   std::string(kFacedata) + kCoeff +
                       "create trigger \"keep\" before delete on \"coeff\" begin select 1; end;",
                   "face.db cannot be used: the trigger keep acts on its table coeff"},
        LayoutCase{
            "ViewOfFacedata",
            std::string(kFacedata) + kCoeff + "create view names as select name from [facedata];",
            "face.db cannot be used: the view names reads its table facedata"},
        LayoutCase{"TriggerAndViewOfOtherTables",
                   std::string(kFacedata) + kCoeff +
                       "create table notes(text, facedata_id int); create view v as select "
                       "facedata_id from notes; create trigger t after insert on notes begin "
                       "select 1; end;",
                   ""}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// A working folder with Grace (1) enrolled, made once and copied for every test.
class OpenFolderTest : public SuiteGalleryTest {
protected:
    // The suites derived from this class inherit this function, and googletest runs it once for
    // each of them.
    static void SetUpTestSuite() { EnrolForSuite({"Grace"}); }

    // Tests add columns, drop files into the images folder or remove face.db, so each needs a copy
    // of its own.
    void SetUp() override { CopyToWork(); }
};

// Every command that opens the folder refuses a foreign layout with the same message.
struct ForeignCase {
    const char* name;
    std::vector<std::string> args;  // "PHOTOS" stands for Grace's six photos, "PROBE" for hers
    // For recognise a refusal is 2, because its 1 already means that the photo matched nobody; the
    // other commands here use 1.
    int exitCode;
};

// Names the case in test listings.
void PrintTo(const ForeignCase& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class ForeignLayoutTest : public OpenFolderTest, public testing::WithParamInterface<ForeignCase> {};

TEST_P(ForeignLayoutTest, IsRefusedWithWhatIsWrong) {
    {
        DbConnection db;
        db.Open((m_work.Path() / "face.db").c_str());
        // The new column goes to the end, so the six expected ones keep their places and Grace's
        // row stays. The check must therefore look past the last column it knows, and reports
        // column 7.
        db.RunStatement("alter table facedata add column photo blob;");
    }
    std::vector<std::string> args;
    // Puts the suite's photos in place of the placeholders. PHOTOS becomes six arguments, so
    // {"enrol", "PHOTOS"} turns into seven; PROBE becomes one, and other arguments pass unchanged.
    for (const std::string& arg : GetParam().args) {
        if (arg == "PHOTOS")
            args.insert(args.end(), s_grace.training.begin(), s_grace.training.end());
        else
            args.push_back(arg == "PROBE" ? s_grace.probe : arg);
    }
    const CliRun run = RunCli(m_work.Path(), args);
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err;
    // Searched for rather than compared, so a command may print other text as well, but the
    // newline at the end fixes where the message stops.
    EXPECT_NE(run.err.find("face.db cannot be used: in its table facedata, column 7 \"photo "
                           "blob\" is not one of its columns\n"),
              std::string::npos)
        << run.err;
    // A refused command must change nobody: enrol has added no second person and delete has not
    // removed Grace.
    EXPECT_EQ(EnrolledIds(m_work.Path()), std::vector<int>{1});
}

INSTANTIATE_TEST_SUITE_P(Cases, ForeignLayoutTest,
                         testing::Values(ForeignCase{"Enrol", {"enrol", "PHOTOS"}, 1},
                                         ForeignCase{"Recognise", {"recognise", "PROBE"}, 2},
                                         ForeignCase{"List", {"list"}, 1},
                                         ForeignCase{"Delete", {"delete", "1"}, 1},
                                         ForeignCase{"Edit", {"edit", "1", "--name", "G"}, 1}),
                         [](const testing::TestParamInfo<ForeignCase>& info) {
                             return std::string(info.param.name);
                         });

// What an interrupted save or delete leaves (the files of ids recorded as unfinished, without a
// row) goes with the next command that opens the folder; files that are not known to be such
// stay, whatever their names look like.
class LeftoversTest : public OpenFolderTest,
                      public testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(LeftoversTest, GoWithTheNextCommand) {
    // Names that must survive although they resemble a person's files: a picture number out of
    // range, a leading zero, an added ending, or an id such as 7 or 8 that is not recorded as
    // unfinished. 1img0.jpg.tmp carries Grace's id, which is not recorded either.
    const std::set<std::string> foreign{"notes.txt", "1img9.jpg",     "01img0.jpg",
                                        "x.tmp",     "1img0.jpg.old", "2024.jpg",
                                        "7img.jpg",  "1img0.jpg.tmp", "8img0.jpg.tmp"};
    // Files of ids 2 and 3, under final names as well as temporary ones. 24.jpg belongs to id 2,
    // followed by the number 4, and not to an id 24.
    const std::set<std::string> leftovers{"2img0.jpg", "24.jpg", "3avg.jpg.tmp", "2img.jpg.tmp",
                                          "3img5.jpg"};
    // The contents are the same everywhere, so only the names and the records can tell the two
    // groups apart.
    for (const auto& names : {foreign, leftovers})
        for (const std::string& name : names) std::ofstream(Images() / name) << "x";
    {
        DbConnection db;
        db.Open((m_work.Path() / "face.db").c_str());
        // Marks ids 2 and 3 as unfinished. Neither has a row in facedata, where Grace with id 1 is
        // the only person.
        db.RunStatement("insert into unfinished values (2); insert into unfinished values (3);");
    }

    std::vector<std::string> args = GetParam();
    // recognise needs a photo, which is added here from the suite's set. With Grace's probe its
    // exit code 0 also shows that she is still recognised after the files were removed.
    if (args[0] == "recognise") args.push_back(s_grace.probe);
    const CliRun run = RunCli(m_work.Path(), args);
    EXPECT_EQ(run.exitCode, 0) << run.err;

    // The sets are compared as a whole, so the test fails if a leftover stays and equally if a
    // foreign file or one of Grace's goes. gallery.id is the one other file expected in the
    // folder.
    std::set<std::string> expected = PersonFileNames(1);
    expected.insert(foreign.begin(), foreign.end());
    expected.insert("gallery.id");
    EXPECT_EQ(FileNames(Images()), expected);
    // A fresh connection reads the state after the command. The records must be gone together with
    // the files they stood for.
    DbConnection db;
    db.Open((m_work.Path() / "face.db").c_str());
    EXPECT_EQ(db.RunScalarQuery("select count(*) from unfinished;"), 0);
}

INSTANTIATE_TEST_SUITE_P(Commands, LeftoversTest,
                         testing::Values(std::vector<std::string>{"list"},
                                         std::vector<std::string>{"recognise"},
                                         std::vector<std::string>{"edit", "1", "--name", "G"}),
                         [](const testing::TestParamInfo<std::vector<std::string>>& info) {
                             // The command's first word names the test. Names within a suite must
                             // be unique, so a second case for the same command would need another
                             // way of naming.
                             return info.param[0];
                         });

// Without a facedata table nothing says whose the files are: they stay.
TEST_F(OpenFolderTest, FilesStayWhileThereIsNoFacedata) {
    // Leaves Grace's pictures in place but takes away the database that says they are hers.
    fs::remove(m_work.Path() / "face.db");
    std::ofstream(Images() / "1img0.jpg.tmp") << "x";
    // recognise must not make a database, so the folder still has none when its files are looked
    // at.
    const CliRun run = RunCli(m_work.Path(), {"recognise", s_grace.probe});
    EXPECT_EQ(run.exitCode, 2) << run.err;
    std::set<std::string> expected = PersonFileNames(1);
    // The temporary name has the form of a leftover, yet it must stay along with Grace's own
    // files.
    expected.insert({"1img0.jpg.tmp", "gallery.id"});
    EXPECT_EQ(FileNames(Images()), expected);
    EXPECT_FALSE(fs::exists(m_work.Path() / "face.db"));
}

// A new face.db's tables as SQLite keeps them: each create statement from the table's name on,
// after "CREATE TABLE " and without the ";". So these are the statements run, byte for byte
// past their first two words, which readers of face.db have always found.
TEST(CreateTablesTest, MakesEachTableWithItsFrozenStatement) {
    TempDir work;
    DbConnection db;
    db.Open(work.File("face.db").c_str());
    // The database is empty, so all four tables are missing and get made.
    PersonStore(db, work.File("images/")).CreateMissingTables();
    std::vector<std::string> kept;
    // In a new database the row ids follow the order of creation, so the comparison below checks
    // the order of the tables as well as their text.
    for (DbCursor rows = db.RunQuery("select sql from sqlite_master order by rowid;");
         !rows.IsAtEnd(); rows.Advance())
        kept.push_back(rows.TextValue(0, ""));
    // Turns a statement into the form SQLite keeps. "create table t(x);" has 18 characters, 13 of
    // them in the opening words: substr(13, 4) gives "t(x)", and the result is "CREATE TABLE
    // t(x)". The check inside is an EXPECT because an ASSERT cannot be used in a function that
    // returns a value.
    const auto asKept = [](const std::string& sql) {
        const std::string words = "create table ";
        EXPECT_TRUE(sql.starts_with(words) && sql.ends_with(";")) << sql;
        return "CREATE TABLE " + sql.substr(words.size(), sql.size() - words.size() - 1);
    };
    EXPECT_EQ(kept, (std::vector<std::string>{asKept(kFacedata), asKept(kCoeff),
                                              asKept(face_db_schema::kGallery),
                                              asKept(face_db_schema::kUnfinished)}));
}

}  // namespace
