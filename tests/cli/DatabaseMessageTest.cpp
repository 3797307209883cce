/*
 * Runs the built command line tool on a gallery with a spoilt face.db or cascade file, and pins
 * the exit code and the wording on standard error. Both parameterised suites share one fixture: a
 * test builds a small gallery in the work folder, spoils it as its case says, expands the
 * placeholders in the case's arguments and then runs the tool. The database suite wants the
 * failure told once, with the file's path. The cascade suite wants the program's own message and
 * no log lines of the image library.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/CliRun.h"
#include "common/Enrolment.h"
#include "common/FaceDbSchema.h"
#include "common/SuiteGalleryTest.h"
#include "common/TempDir.h"
#include "common/TextLines.h"
#include "db/DbConnection.h"

namespace {

namespace fs = std::filesystem;

// face.db with both tables and person 1 (a row only: nothing here reads the person's files).
void MakeGallery(const fs::path& folder) {
    DbConnection db;
    db.Open((folder / "face.db").c_str());
    db.RunStatement(face_db_schema::kFacedata);
    db.RunStatement(face_db_schema::kCoeff);
    // Id 1 matters: the EditReadOnly case passes it to the edit command, which has to find a
    // person before it tries to write.
    db.RunStatement("insert into facedata values (1, 1.0, 'Grace', '', '', '');");
}

// Byte 18 of the header, the format version a writer needs: above 2, SQLite may read the file
// but never write it, whoever runs the tool (root included, whom file modes do not stop).
void MakeReadOnly(const fs::path& db) {
    // Opened for reading as well as writing because std::ios::out alone would empty the file. With
    // both, the one byte is replaced in place and the tables stay as they were.
    std::fstream file(db, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(18);
    file.put(3);
}

// Enrols nobody and does not copy the suite's gallery: the tests build their own face.db in m_work
// and take just the photo paths from the suite.
class CliFilesTest : public SuiteGalleryTest {
protected:
    static void SetUpTestSuite() { EnrolForSuite({}); }

    // The arguments with "PHOTO" replaced by the probe and "SIX" by the six training photos.
    static std::vector<std::string> Expand(const std::vector<std::string>& args) {
        // The photo paths are filled in when the test runs, because the case tables are built
        // before SetUpTestSuite. For example, {"enrol", "--name", "Ann", "SIX"} grows from four
        // arguments to nine: the first three and six photo paths.
        std::vector<std::string> expanded;
        for (const std::string& arg : args) {
            if (arg == "PHOTO") {
                expanded.push_back(s_grace.probe);
            } else if (arg == "SIX") {
                expanded.insert(expanded.end(), s_grace.training.begin(), s_grace.training.end());
            } else {
                expanded.push_back(arg);
            }
        }
        return expanded;
    }
};

// --- database failures name the file -------------------------------------------------------------

struct DatabaseCase {
    const char* name;
    std::vector<std::string> args;
    // Makes face.db unusable; returns what must live while the tool runs (a lock holder).
    std::function<std::shared_ptr<void>(const fs::path& db)> spoil;
    // In the cases below a database failure ends recognise with 2, and list, edit and enrol with
    // 1.
    int exitCode;
    const char* error;  // the layer's "NAME[CODE]: TEXT"
};

// GoogleTest finds this by the argument's type and prints the case's name; without it a failure
// would show the struct as raw bytes.
void PrintTo(const DatabaseCase& c, std::ostream* os) { *os << c.name; }

class DatabaseMessage : public CliFilesTest, public testing::WithParamInterface<DatabaseCase> {};

// The cascade is copied in first, so that the database is the one thing wrong with the gallery.
// The spoiling comes after MakeGallery, which needs a working face.db to create its tables.
TEST_P(DatabaseMessage, NamesTheFileAndKeepsTheCode) {
    const DatabaseCase& c = GetParam();
    CopyCascadeInto(m_work.Path());
    MakeGallery(m_work.Path());
    const fs::path db = m_work.Path() / "face.db";
    // Must stay in scope until RunCli returns: for the locked case it owns the connection that
    // holds the lock. A shared_ptr<void> still destroys the connection as its real type, and it is
    // null for the cases that need no holder.
    const std::shared_ptr<void> held = c.spoil(db);
    const CliRun run = RunCli(m_work.Path(), Expand(c.args));
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(run.out, "");
    const std::string expected = "face.db (" + db.string() + "): " + c.error;
    int told = 0;
    for (const std::string& line : Lines(run.err)) {
        // The comparison adds 1 for a line equal to the whole expected text, so told counts exact
        // repeats. The check below wants exactly one: 0 means the message is missing or worded
        // otherwise, 2 that it was reported twice.
        told += line == expected;
        // A line with an SQLite code name in it has to be the expected line itself, so a second
        // report of the same error without the path fails here.
        EXPECT_TRUE(line.find("SQLITE_") == std::string::npos || line == expected)
            << "a database message without the file: " << line;
    }
    EXPECT_EQ(told, 1) << run.err;
}

std::shared_ptr<void> NotADatabase(const fs::path& db) {
    // Filled with text rather than left empty, since SQLite takes an empty file for a new
    // database. The temporary stream closes at the end of the statement, so the bytes are on file
    // before the tool starts.
    std::ofstream(db, std::ios::trunc) << std::string(4096, 'x');
    return nullptr;
}

std::shared_ptr<void> ReadOnly(const fs::path& db) {
    MakeReadOnly(db);
    return nullptr;
}

// Held by this process until the tool has given up waiting (its busy wait, 60 s).
std::shared_ptr<void> Locked(const fs::path& db) {
    auto holder = std::make_shared<DbConnection>();
    holder->Open(db.c_str());
    // Exclusive, so that a command that reads meets the lock too. The transaction is not committed
    // here, so the lock lasts as long as the returned holder.
    holder->RunStatement("begin exclusive;");
    return holder;
}

// The same damage is run through list and recognise because their exit codes differ, 1 and 2. The
// last argument turns the case's name into the test's name, so names must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, DatabaseMessage,
    testing::Values(DatabaseCase{"ListNotADatabase",
                                 {"list"},
                                 NotADatabase,
                                 1,
                                 "SQLITE_NOTADB[26]: file is not a database"},
                    DatabaseCase{"RecogniseNotADatabase",
                                 {"recognise", "PHOTO"},
                                 NotADatabase,
                                 2,
                                 "SQLITE_NOTADB[26]: file is not a database"},
                    DatabaseCase{"EditReadOnly",
                                 {"edit", "1", "--name", "Ann"},
                                 ReadOnly,
                                 1,
                                 "SQLITE_READONLY[8]: attempt to write a readonly database"},
                    DatabaseCase{"EnrolReadOnly",
                                 {"enrol", "--name", "Ann", "SIX"},
                                 ReadOnly,
                                 1,
                                 "SQLITE_READONLY[8]: attempt to write a readonly database"},
                    DatabaseCase{"RecogniseLocked",
                                 {"recognise", "PHOTO"},
                                 Locked,
                                 2,
                                 "SQLITE_BUSY[5]: database is locked"}),
    [](const testing::TestParamInfo<DatabaseCase>& info) { return std::string(info.param.name); });

// --- no library log line reaches the terminal ----------------------------------------------------

struct CascadeCase {
    const char* name;
    std::vector<std::string> args;
    std::optional<std::string> cascade;  // the cascade file's content; none: no file
    int exitCode;
};

void PrintTo(const CascadeCase& c, std::ostream* os) { *os << c.name; }

class UnusableCascade : public CliFilesTest, public testing::WithParamInterface<CascadeCase> {};

// Unlike the database suite, no cascade is copied into the gallery: the case alone decides whether
// the file exists and what it holds.
TEST_P(UnusableCascade, IsToldInTheProgramsWordsOnly) {
    const CascadeCase& c = GetParam();
    MakeGallery(m_work.Path());
    // An empty optional leaves the file out altogether, which is a different case from a file
    // whose content cannot be used.
    if (c.cascade) std::ofstream(m_work.Path() / "haarcascade_frontalface_alt.xml") << *c.cascade;
    const CliRun run = RunCli(m_work.Path(), Expand(c.args));
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE(run.err.find("ERROR: Could not load Haar classifier cascade\n"), std::string::npos)
        << run.err;
    for (const std::string& line : Lines(run.err)) {
        // OpenCV starts its log lines with the level in brackets, as in "[ERROR:0" or "[ WARN:0".
        // The program's own "ERROR: ..." has no bracket and passes.
        EXPECT_EQ(line.find("[ERROR"), std::string::npos) << line;
        EXPECT_EQ(line.find("[ WARN"), std::string::npos) << line;
    }
}

// The garbled cascade is XML whose elements are not closed, so the file is found but cannot be
// parsed. It must give the same message and exit code as a missing one.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableCascade,
    testing::Values(CascadeCase{"RecogniseWithoutCascade", {"recognise", "PHOTO"}, std::nullopt, 2},
                    CascadeCase{"RecogniseWithGarbledCascade",
                                {"recognise", "PHOTO"},
                                "<?xml version=\"1.0\"?><opencv_storage><cascade>",
                                2},
                    CascadeCase{"EnrolWithoutCascade", {"enrol", "SIX"}, std::nullopt, 1}),
    [](const testing::TestParamInfo<CascadeCase>& info) { return std::string(info.param.name); });

}  // namespace
