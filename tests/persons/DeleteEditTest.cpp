/*
 * Runs the command line's delete and edit on a private copy of a two-person gallery and compares
 * exit code, output, enrolled ids, details and files with what each case expects. A case may first
 * damage the copy or its database, which is how refused changes and interrupted deletes are
 * reached. A second group removes person 2, enrols someone else under the same id and checks that
 * no old file content survives.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "common/CliRun.h"
#include "common/Enrolment.h"
#include "common/MessageRecorder.h"
#include "common/PhotoSet.h"
#include "common/SuiteGalleryTest.h"
#include "common/TempDir.h"
#include "db/DbConnection.h"
#include "face/FileLocations.h"
#include "persons/WholePersons.h"

namespace {

namespace fs = std::filesystem;

// Runs the SQL directly on the gallery's database, past the program's own checks. The connection
// is local, so it is gone before the command under test opens the same file.
void RunSql(const fs::path& folder, const char* sql) {
    DbConnection db;
    db.Open((folder / "face.db").c_str());
    db.RunStatement(sql);
}

// Reads name, address, occupation and info of one person, which are columns 2 to 5 of the row. An
// id without a row gives an empty vector, which compares unequal to any expected details.
std::vector<std::string> Details(const fs::path& folder, int id) {
    DbConnection db;
    db.Open((folder / "face.db").c_str());
    const std::string sql = "select * from facedata where id = " + std::to_string(id) + ";";
    DbCursor row = db.RunQuery(sql.c_str());
    if (row.IsAtEnd()) return {};
    return {row.TextValue(2, ""), row.TextValue(3, ""), row.TextValue(4, ""), row.TextValue(5, "")};
}

// Two persons enrolled once for the suite (Grace 1, Eileen 2); every test works on a copy.
class DeleteEditTest : public SuiteGalleryTest {
protected:
    // Enrolment is done once because it is shared by all tests of the suite; the ids follow the
    // order of the names.
    static void SetUpTestSuite() { EnrolForSuite({"Grace", "Eileen"}); }

    void SetUp() override { CopyToWork(); }
};

const std::vector<std::string> kGrace{"Grace", "address", "occupation", "info"};
const std::vector<std::string> kEileen{"Eileen", "address", "occupation", "info"};

// One command line with the state it starts from and the state it must leave. An empty prepare
// means the copy is used as it was enrolled. An empty graceAfter skips the comparison of details,
// as when person 1 is deleted.
struct ChangeCase {
    const char* name;
    std::vector<std::string> args;
    std::function<void(const fs::path& folder)> prepare;
    int exitCode;
    std::string err;  // a part of standard error; empty: nothing there
    std::vector<int> idsAfter;
    std::vector<std::string> graceAfter;  // person 1's details afterwards, when still enrolled
    bool wholeBefore = true;              // false: prepare breaks a person on purpose
};

// Names the case in test listings.
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class ChangeTest : public DeleteEditTest, public testing::WithParamInterface<ChangeCase> {};

// Whatever happens, the folder holds whole persons only: every row with all its files, no file
// of anyone else.
TEST_P(ChangeTest, LeavesWholePersonsOnly) {
    const ChangeCase& c = GetParam();
    if (c.prepare) c.prepare(m_work.Path());
    // Taken after prepare, which may itself remove the database. The command must then neither
    // create a missing face.db nor remove an existing one.
    const bool hadDatabase = fs::exists(m_work.Path() / "face.db");
    const CliRun run = RunCli(m_work.Path(), c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    // Neither command prints to standard output, whether it succeeds or fails.
    EXPECT_EQ(run.out, "");
    if (c.err.empty()) {
        EXPECT_EQ(run.err, "");
    } else {
        // Only a part has to match, so a case can give the telling piece of a longer message.
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
    EXPECT_EQ(fs::exists(m_work.Path() / "face.db"), hadDatabase);
    EXPECT_EQ(EnrolledIds(m_work.Path()), c.idsAfter);
    // Skipped where prepare leaves damage that the command is not expected to mend, such as an
    // edit of a person whose picture file is gone.
    if (c.wholeBefore) {
        EXPECT_EQ(WholePersonsProblem(m_work.Path()), "");
    }
    if (!c.graceAfter.empty()) {
        EXPECT_EQ(Details(m_work.Path(), 1), c.graceAfter);
    }
    // Two ids left means that person 2 is still enrolled, and no case changes her details: a
    // command aimed at person 1 or at a missing id must not touch her row.
    if (c.idsAfter.size() == 2) {
        EXPECT_EQ(Details(m_work.Path(), 2), kEileen);
    }
}

// Takes three of person 1's files away while her rows stay. The delete must still succeed and
// clear the files that remain, since the check for whole persons runs afterwards.
const auto kRemoveSomeOfGrace = [](const fs::path& folder) {
    fs::remove(folder / "images" / "1img0.jpg");
    fs::remove(folder / "images" / "1avg.jpg");
    fs::remove(folder / "images" / "12.jpg");
};

// Exit code 0 means done, 1 that the gallery or the id did not allow it, and 2 that the arguments
// were refused. "01" is among the refused ones: a leading zero is not accepted, although it would
// read as the number 1.
INSTANTIATE_TEST_SUITE_P(
    Delete, ChangeTest,
    testing::Values(
        ChangeCase{"Existing", {"delete", "1"}, {}, 0, "", {2}, {}},
        ChangeCase{"Last", {"delete", "2"}, {}, 0, "", {1}, kGrace},
        ChangeCase{"Missing",
                   {"delete", "3"},
                   {},
                   1,
                   "orvanta-cli delete: no person with id 3 is enrolled\n",
                   {1, 2},
                   kGrace},
        ChangeCase{"FilesPartlyGone", {"delete", "1"}, kRemoveSomeOfGrace, 0, "", {2}, {}},
        // A trigger could change what the delete does: nothing is deleted.
        ChangeCase{"TriggerOnTheTable",
                   {"delete", "1"},
                   [](const fs::path& folder) {
                       // The trigger aborts any delete on the table, yet the expected message
                       // names the trigger instead of carrying its text "refused". The command
                       // therefore has to find it before running the delete.
                       RunSql(folder,
                              "create trigger refuse before delete on facedata begin "
                              "select raise(abort, 'refused'); end;");
                   },
                   1,
                   "face.db cannot be used: the trigger refuse acts on its table facedata",
                   {1, 2},
                   kGrace},
        // As if an earlier delete of person 2 was killed after its commit.
        ChangeCase{"ClearsLeftoversOfAnEarlierDelete",
                   {"delete", "1"},
                   [](const fs::path& folder) {
                       // Person 2's rows go and her id is noted in unfinished, while her files
                       // stay on disk. Deleting person 1 must also clear those files: afterwards
                       // nobody is enrolled and no file may be left over.
                       RunSql(folder,
                              "delete from coeff where id=2; delete from facedata where id=2; "
                              "insert into unfinished values (2);");
                   },
                   0,
                   "",
                   {},
                   {}},
        ChangeCase{"NoDatabase",
                   {"delete", "1"},
                   [](const fs::path& folder) { fs::remove(folder / "face.db"); },
                   1,
                   "face.db is missing, but images/ holds the files of 2 persons: restore "
                   "face.db, or move images/ aside to start a new gallery",
                   {},
                   {},
                   false},
        ChangeCase{"NotAnId", {"delete", "01"}, {}, 2, "not a person id: 01", {1, 2}, kGrace},
        ChangeCase{"NoId", {"delete"}, {}, 2, "expected 1 person id, got 0", {1, 2}, kGrace}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// An edit changes only the details it is given: with --occupation alone, the name, address and
// info stay as enrolled. Empty text, a single space, quotes, semicolons and line breaks are values
// like any other and must come back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Edit, ChangeTest,
    testing::Values(
        ChangeCase{"OneDetail",
                   {"edit", "1", "--occupation", "rear admiral"},
                   {},
                   0,
                   "",
                   {1, 2},
                   {"Grace", "address", "rear admiral", "info"}},
        ChangeCase{"AllFourAsGiven",
                   {"edit", "1", "--name", "Grace O'Hopper; --", "--address", "", "--occupation",
                    " ", "--info", "line 1\nline 2"},
                   {},
                   0,
                   "",
                   {1, 2},
                   {"Grace O'Hopper; --", "", " ", "line 1\nline 2"}},
        ChangeCase{"FilesPartlyGone",
                   {"edit", "1", "--name", "G"},
                   [](const fs::path& folder) { fs::remove(folder / "images" / "1img0.jpg"); },
                   0,
                   "",
                   {1, 2},
                   {"G", "address", "occupation", "info"},
                   false},
        ChangeCase{"Missing",
                   {"edit", "3", "--name", "Nobody"},
                   {},
                   1,
                   "orvanta-cli edit: no person with id 3 is enrolled\n",
                   {1, 2},
                   kGrace},
        ChangeCase{"TriggerOnTheTable",
                   {"edit", "1", "--name", "G"},
                   [](const fs::path& folder) {
                       // The same refusal as for delete, here with a trigger on update, the
                       // statement an edit would set off.
                       RunSql(folder,
                              "create trigger refuse before update on facedata begin "
                              "select raise(abort, 'refused'); end;");
                   },
                   1,
                   "face.db cannot be used: the trigger refuse acts on its table facedata",
                   {1, 2},
                   kGrace},
        ChangeCase{"NothingToChange", {"edit", "1"}, {}, 2, "nothing to change", {1, 2}, kGrace}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// Gives the whole file as raw bytes, without newline translation. A file that cannot be opened
// gives an empty string.
std::string FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// How the last person (2) went before a new person takes the id again.
struct ReuseCase {
    const char* name;
    std::function<void(const fs::path& folder)> removeLast;
};

// Names the case in test listings.
void PrintTo(const ReuseCase& c, std::ostream* os) { *os << c.name; }

class IdReuseTest : public DeleteEditTest, public testing::WithParamInterface<ReuseCase> {};

// The old bytes have to be read before removeLast runs, because the files may be gone or
// overwritten afterwards. The new person must get id 2 again, and each of the old file names must
// then hold other bytes than before; equal bytes would mean that a file of the former person was
// taken over.
TEST_P(IdReuseTest, NewPersonKeepsNothingOfTheOld) {
    std::map<std::string, std::string> old;
    for (const std::string& name : PersonFileNames(2)) old[name] = FileBytes(Images() / name);
    GetParam().removeLast(m_work.Path());

    MessageRecorder quiet;
    ASSERT_EQ(EnrolPerson((m_work.Path() / kCascadeFileName).string(), s_messi, "Messi"), 2);
    EXPECT_EQ(WholePersonsProblem(m_work.Path()), "");
    EXPECT_EQ(Details(m_work.Path(), 2)[0], "Messi");
    for (const auto& [name, bytes] : old)
        EXPECT_NE(FileBytes(Images() / name), bytes) << name << " is still Eileen's";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IdReuseTest,
    testing::Values(ReuseCase{"Deleted",
                              [](const fs::path& folder) {
                                  // A failed assertion here leaves only this lambda; the test goes
                                  // on and is reported as failed.
                                  ASSERT_EQ(RunCli(folder, {"delete", "2"}).exitCode, 0);
                              }},
                    // The rows are gone, the files not yet.
                    ReuseCase{"DeleteKilledAfterItsCommit",
                              [](const fs::path& folder) {
                                  // The same half-done state as in the delete cases, but now the
                                  // id is wanted again while the old files still lie under it.
                                  // Enrolment must not mix them with the new person's.
                                  RunSql(folder,
                                         "delete from coeff where id=2; delete from facedata "
                                         "where id=2; insert into unfinished values (2);");
                              }}),
    [](const testing::TestParamInfo<ReuseCase>& info) { return std::string(info.param.name); });

}  // namespace
