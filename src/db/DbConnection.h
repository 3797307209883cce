#pragma once

#include <cstdint>

#include "db/DbCursor.h"
#include "db/DbPreparedStatement.h"
#include "db/DbResultTable.h"

struct sqlite3;
struct sqlite3_stmt;

// One open SQLite database file. Every failure raises DbException, whose message names the code,
// for example "DBLAYER_ERROR[1000]: Database not open" or "SQLITE_BUSY[5]: database is locked".
//
//     DbConnection db;
//     db.Open(dbPath.c_str());
//     if (!db.HasTable("facedata")) db.RunStatement("create table facedata (...);");
//     DbPreparedStatement insert = db.PrepareStatement("insert into facedata values (?, ...);");
//     insert.BindText(1, name);
//     insert.Execute();
//     const int id = static_cast<int>(db.LastInsertedRowId());
//
// A connection is neither copied nor moved. Cursors and statements that it made must be gone
// before it closes.
class DbConnection {
public:
    static constexpr int kDefaultBusyWaitMs = 60000;

    DbConnection() = default;
    DbConnection(const DbConnection&) = delete;
    DbConnection& operator=(const DbConnection&) = delete;
    virtual ~DbConnection();

    // Opens (or creates) the file and applies the busy wait. An open connection is closed first.
    void Open(const char* path);
    // Opens the file as Open does, but never creates it: a missing file is SQLITE_CANTOPEN.
    void OpenExisting(const char* path);
    void Close();
    bool IsOpen() const { return m_handle != nullptr; }
    // How long a call waits for another program's lock before failing with SQLITE_BUSY; after a
    // second of waiting the operator is told and may cancel (DbBusyWait). Kept across Open and
    // Close; applied at once when the connection is open.
    void SetBusyWait(int milliseconds);

    // Runs every statement of the text and returns the rows changed; result rows are discarded.
    int RunStatement(const char* sql);
    // Runs the first statement of the text; the cursor stands on the first row and owns it.
    DbCursor RunQuery(const char* sql);
    // The first column of the first row as an integer (NULL reads as 0); raises "Invalid scalar
    // query" when there is no row or no column.
    int RunScalarQuery(const char* sql);
    bool HasTable(const char* tableName);
    DbPreparedStatement PrepareStatement(const char* sql);
    DbResultTable LoadTable(const char* sql);
    std::int64_t LastInsertedRowId();

    // Compiles the first statement of the text; the caller finalizes it. Null when the text holds
    // no statement (blank or only a comment).
    sqlite3_stmt* CompileSql(const char* sql);

private:
    void OpenWith(const char* path, int flags);
    void RequireOpen() const;
    // SQLite's busy handler for this connection's handle.
    static int OnBusy(void* connection, int count);

    sqlite3* m_handle = nullptr;
    int m_busyWaitMs = kDefaultBusyWaitMs;
};
