/*
 * Owns one SQLite handle, runs SQL on it and turns failing result codes into DbException.
 * CompileSql is the common start of RunQuery and PrepareStatement, which pass the compiled
 * statement on to a cursor or a prepared statement; HasTable builds on RunScalarQuery, and that on
 * RunQuery. While another program holds a lock, SQLite calls back into OnBusy, which finds the
 * connection through the address registered at opening. The handle must therefore be open before
 * any SQL runs and the object must stay where it is.
 */
#include "db/DbConnection.h"

#include <sqlite3.h>

#include <cstdlib>

#include "db/DbBusyWait.h"
#include "db/DbException.h"
#include "db/DbTextBuffer.h"

DbConnection::~DbConnection() { Close(); }

void DbConnection::Open(const char* path) {
    OpenWith(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

void DbConnection::OpenExisting(const char* path) { OpenWith(path, SQLITE_OPEN_READWRITE); }

void DbConnection::OpenWith(const char* path, int flags) {
    Close();
    const int result = sqlite3_open_v2(path, &m_handle, flags, nullptr);
    // SQLite hands back a handle even when it fails; it stays until Close.
    if (result != SQLITE_OK) throw DbException(result, sqlite3_errmsg(m_handle), false);
    // The handler belongs to the handle, so each opening registers it anew. It gets this object's
    // address, which is why a connection cannot be moved.
    sqlite3_busy_handler(m_handle, &DbConnection::OnBusy, this);
}

void DbConnection::Close() {
    if (!m_handle) return;
    sqlite3_close(m_handle);
    m_handle = nullptr;
}

// OnBusy reads the field at each retry, so a new limit needs no call to SQLite and even counts for
// a wait already under way.
void DbConnection::SetBusyWait(int milliseconds) { m_busyWaitMs = milliseconds; }

// SQLite takes a nonzero result as a request to try the lock again; 0 makes the waiting call fail
// with SQLITE_BUSY.
int DbConnection::OnBusy(void* connection, int count) {
    const DbConnection& self = *static_cast<const DbConnection*>(connection);
    return DbBusyWait::Retry(sqlite3_db_filename(self.m_handle, "main"), count, self.m_busyWaitMs);
}

int DbConnection::RunStatement(const char* sql) {
    RequireOpen();
    char* errorText = nullptr;
    const DbBusyWait waiting;
    const int result = sqlite3_exec(m_handle, sql, nullptr, nullptr, &errorText);
    // The error text of sqlite3_exec is allocated for the caller, so the exception is told to free
    // it once copied.
    if (result != SQLITE_OK) throw DbException(result, errorText, true);
    // SQLite counts the rows of the latest insert, update or delete only. After two updates
    // changing 3 and 2 rows the result is 2, and a create table leaves the earlier count standing.
    return sqlite3_changes(m_handle);
}

DbCursor DbConnection::RunQuery(const char* sql) {
    sqlite3_stmt* stmt = CompileSql(sql);
    // CompileSql gives null without an error for blank or comment-only text, and there is nothing
    // to step then.
    if (!stmt) throw DbException(DBLAYER_ERROR, "Null Virtual Machine pointer", false);
    const DbBusyWait waiting;
    const int result = sqlite3_step(stmt);
    if (result == SQLITE_DONE || result == SQLITE_ROW) {
        // The first step has already been made here, so the cursor must be told whether it met a
        // row or the end. From here on the cursor finalizes the statement.
        return DbCursor(m_handle, stmt, result == SQLITE_DONE, true);
    }
    // Finalize reports the step's own error; the text is the one SQLite holds after it.
    const int finalizeResult = sqlite3_finalize(stmt);
    throw DbException(finalizeResult != SQLITE_OK ? finalizeResult : result,
                      sqlite3_errmsg(m_handle), false);
}

int DbConnection::RunScalarQuery(const char* sql) {
    DbCursor cursor = RunQuery(sql);
    if (cursor.IsAtEnd() || cursor.ColumnCount() < 1) {
        throw DbException(DBLAYER_ERROR, "Invalid scalar query", false);
    }
    const char* text = cursor.ColumnText(0);
    // Parsing stops at the first character that is not part of a number, so a text value of 12abc
    // reads as 12.
    return text ? std::atoi(text) : 0;
}

bool DbConnection::HasTable(const char* tableName) {
    // %Q quotes the name, so any name, of any length, is compared as it stands.
    DbTextBuffer sql;
    // A count always yields one row, so an absent table gives 0 here and not the invalid scalar
    // query error.
    return RunScalarQuery(sql.Format(
               "select count(*) from sqlite_master where type='table' and name=%Q", tableName)) > 0;
}

DbPreparedStatement DbConnection::PrepareStatement(const char* sql) {
    // Blank SQL is not refused here: the result then holds a null statement, and its first bind or
    // run raises the error.
    return DbPreparedStatement(m_handle, CompileSql(sql));
}

DbResultTable DbConnection::LoadTable(const char* sql) {
    RequireOpen();
    char** cells = nullptr;
    int rowCount = 0;
    int columnCount = 0;
    char* errorText = nullptr;
    const DbBusyWait waiting;
    const int result =
        sqlite3_get_table(m_handle, sql, &cells, &rowCount, &columnCount, &errorText);
    if (result != SQLITE_OK) throw DbException(result, errorText, true);
    return DbResultTable(cells, rowCount, columnCount);
}

std::int64_t DbConnection::LastInsertedRowId() {
    // SQLite dereferences a null handle here.
    RequireOpen();
    return sqlite3_last_insert_rowid(m_handle);
}

sqlite3_stmt* DbConnection::CompileSql(const char* sql) {
    RequireOpen();
    sqlite3_stmt* stmt = nullptr;
    const DbBusyWait waiting;
    // The length -1 reads up to the terminator. No tail pointer is asked for, so whatever follows
    // the first statement is ignored.
    const int result = sqlite3_prepare_v2(m_handle, sql, -1, &stmt, nullptr);
    if (result != SQLITE_OK) throw DbException(result, sqlite3_errmsg(m_handle), false);
    return stmt;
}

void DbConnection::RequireOpen() const {
    if (!m_handle) throw DbException(DBLAYER_ERROR, "Database not open", false);
}
