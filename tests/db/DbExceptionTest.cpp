#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <ostream>
#include <string>

#include "db/DbException.h"

namespace {

struct CodeNameCase {
    const char* label;
    friend void PrintTo(const CodeNameCase& c, std::ostream* os) { *os << c.label; }
    int code;
    const char* name;
};

class DbExceptionCodeName : public ::testing::TestWithParam<CodeNameCase> {};

TEST_P(DbExceptionCodeName, NamesTheCode) {
    EXPECT_STREQ(DbException::CodeName(GetParam().code), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, DbExceptionCodeName,
    ::testing::Values(
        CodeNameCase{"ok", 0, "SQLITE_OK"}, CodeNameCase{"error", 1, "SQLITE_ERROR"},
        CodeNameCase{"internal", 2, "SQLITE_INTERNAL"}, CodeNameCase{"perm", 3, "SQLITE_PERM"},
        CodeNameCase{"abort", 4, "SQLITE_ABORT"}, CodeNameCase{"busy", 5, "SQLITE_BUSY"},
        CodeNameCase{"locked", 6, "SQLITE_LOCKED"}, CodeNameCase{"nomem", 7, "SQLITE_NOMEM"},
        CodeNameCase{"readonly", 8, "SQLITE_READONLY"},
        CodeNameCase{"interrupt", 9, "SQLITE_INTERRUPT"}, CodeNameCase{"ioerr", 10, "SQLITE_IOERR"},
        CodeNameCase{"corrupt", 11, "SQLITE_CORRUPT"},
        CodeNameCase{"notfound", 12, "SQLITE_NOTFOUND"}, CodeNameCase{"full", 13, "SQLITE_FULL"},
        CodeNameCase{"cantopen", 14, "SQLITE_CANTOPEN"},
        CodeNameCase{"protocol", 15, "SQLITE_PROTOCOL"}, CodeNameCase{"empty", 16, "SQLITE_EMPTY"},
        CodeNameCase{"schema", 17, "SQLITE_SCHEMA"}, CodeNameCase{"toobig", 18, "SQLITE_TOOBIG"},
        CodeNameCase{"constraint", 19, "SQLITE_CONSTRAINT"},
        CodeNameCase{"mismatch", 20, "SQLITE_MISMATCH"},
        CodeNameCase{"misuse", 21, "SQLITE_MISUSE"}, CodeNameCase{"nolfs", 22, "SQLITE_NOLFS"},
        CodeNameCase{"auth", 23, "SQLITE_AUTH"}, CodeNameCase{"format", 24, "SQLITE_FORMAT"},
        CodeNameCase{"range", 25, "SQLITE_RANGE"}, CodeNameCase{"notadb", 26, "SQLITE_NOTADB"},
        CodeNameCase{"notice", 27, "SQLITE_NOTICE"}, CodeNameCase{"warning", 28, "SQLITE_WARNING"},
        CodeNameCase{"afterPrimaryCodes", 29, "UNKNOWN_ERROR"},
        CodeNameCase{"gapBeforeRow", 99, "UNKNOWN_ERROR"}, CodeNameCase{"row", 100, "SQLITE_ROW"},
        CodeNameCase{"done", 101, "SQLITE_DONE"},
        CodeNameCase{"gapBeforeLayer", 999, "UNKNOWN_ERROR"},
        CodeNameCase{"layer", 1000, "DBLAYER_ERROR"},
        CodeNameCase{"afterLayer", 1001, "UNKNOWN_ERROR"},
        CodeNameCase{"negative", -1, "UNKNOWN_ERROR"},
        CodeNameCase{"extendedBusy", SQLITE_BUSY_SNAPSHOT, "UNKNOWN_ERROR"}),
    [](const auto& info) { return std::string(info.param.label); });

struct MessageCase {
    const char* label;
    friend void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.label; }
    int code;
    const char* text;
    const char* message;
};

class DbExceptionMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(DbExceptionMessage, ReadsNameCodeAndText) {
    const DbException e(GetParam().code, GetParam().text, false);
    EXPECT_EQ(e.Code(), GetParam().code);
    EXPECT_STREQ(e.what(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DbExceptionMessage,
    ::testing::Values(MessageCase{"layerError", DBLAYER_ERROR, "Database not open",
                                  "DBLAYER_ERROR[1000]: Database not open"},
                      MessageCase{"sqliteError", 5, "database is locked",
                                  "SQLITE_BUSY[5]: database is locked"},
                      MessageCase{"nullTextEndsAfterBlank", 1, nullptr, "SQLITE_ERROR[1]: "},
                      MessageCase{"notADatabase", 26, "file is not a database",
                                  "SQLITE_NOTADB[26]: file is not a database"},
                      MessageCase{"unnamedCode", 29, "x", "UNKNOWN_ERROR[29]: x"},
                      MessageCase{"negativeCode", -7, "x", "UNKNOWN_ERROR[-7]: x"},
                      MessageCase{"percentInTextIsKept", 1, "near \"%s\": syntax error",
                                  "SQLITE_ERROR[1]: near \"%s\": syntax error"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(DbException, ReleaseFlagFreesOnlyTheTextSqliteAllocated) {
    // Freeing the fixed text would crash; keeping the allocated one shows up as a leak.
    const DbException fixed(DBLAYER_ERROR, "Invalid scalar query", false);
    const DbException allocated(19, sqlite3_mprintf("UNIQUE constraint failed: %s", "t.a"), true);
    EXPECT_STREQ(fixed.what(), "DBLAYER_ERROR[1000]: Invalid scalar query");
    EXPECT_STREQ(allocated.what(), "SQLITE_CONSTRAINT[19]: UNIQUE constraint failed: t.a");
}

TEST(DbException, CopyKeepsTheMessageAfterTheOriginalIsGone) {
    auto original = std::make_unique<DbException>(6, "database table is locked", false);
    const DbException copy(*original);
    original.reset();
    EXPECT_EQ(copy.Code(), 6);
    EXPECT_STREQ(copy.what(), "SQLITE_LOCKED[6]: database table is locked");
}

// Whoever catches std::exception, as the command-line tool's main does, catches it too.
TEST(DbException, IsCaughtAsAStandardException) {
    try {
        throw DbException(5, "database is locked", false);
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "SQLITE_BUSY[5]: database is locked");
        return;
    }
    ADD_FAILURE() << "not caught";
}

}  // namespace
