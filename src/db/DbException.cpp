/*
 * Composes the message of a database error from a result code and a text, and translates codes
 * into names. The constructor calls CodeName through MessageOf before the base class is built, so
 * the finished message no longer depends on the caller's text.
 */
#include "db/DbException.h"

#include <sqlite3.h>

#include <iterator>
#include <string>

namespace {

std::string MessageOf(int code, const char* text) {
    return std::string(DbException::CodeName(code)) + "[" + std::to_string(code) +
           "]: " + (text ? text : "");
}

}  // namespace

DbException::DbException(int code, const char* text, bool releaseText)
    : std::runtime_error(MessageOf(code, text)), m_code(code) {
    // The base class already holds its own copy of the text, so it can be freed now. It must go
    // through sqlite3_free, which matches SQLite's allocator.
    if (releaseText && text) sqlite3_free(const_cast<char*>(text));
}

const char* DbException::CodeName(int code) {
    // The position in the table is the code itself: SQLITE_BUSY is 5 and stands at index 5. An
    // entry added or dropped in the middle would misname all codes after it.
    static const char* const kSqliteNames[] = {
        "SQLITE_OK",       "SQLITE_ERROR",     "SQLITE_INTERNAL", "SQLITE_PERM",
        "SQLITE_ABORT",    "SQLITE_BUSY",      "SQLITE_LOCKED",   "SQLITE_NOMEM",
        "SQLITE_READONLY", "SQLITE_INTERRUPT", "SQLITE_IOERR",    "SQLITE_CORRUPT",
        "SQLITE_NOTFOUND", "SQLITE_FULL",      "SQLITE_CANTOPEN", "SQLITE_PROTOCOL",
        "SQLITE_EMPTY",    "SQLITE_SCHEMA",    "SQLITE_TOOBIG",   "SQLITE_CONSTRAINT",
        "SQLITE_MISMATCH", "SQLITE_MISUSE",    "SQLITE_NOLFS",    "SQLITE_AUTH",
        "SQLITE_FORMAT",   "SQLITE_RANGE",     "SQLITE_NOTADB",   "SQLITE_NOTICE",
        "SQLITE_WARNING",
    };
    if (code >= 0 && code < static_cast<int>(std::size(kSqliteNames))) return kSqliteNames[code];
    // These codes lie far beyond the table: SQLITE_ROW is 100 and SQLITE_DONE is 101.
    switch (code) {
        case SQLITE_ROW:
            return "SQLITE_ROW";
        case SQLITE_DONE:
            return "SQLITE_DONE";
        case DBLAYER_ERROR:
            return "DBLAYER_ERROR";
        default:
            return "UNKNOWN_ERROR";
    }
}
