#pragma once

#include "db/DbCursor.h"

struct sqlite3;
struct sqlite3_stmt;

// A compiled statement with parameters, made by DbConnection::PrepareStatement. Parameters are
// numbered from 1; texts and blobs are copied by SQLite when bound.
//
//     DbPreparedStatement insert = db.PrepareStatement("insert into t values (?, ?);");
//     insert.BindText(1, name);
//     insert.BindText(2, address);
//     insert.Execute();  // rewinds, so it can be bound and run again
//
// Every failure raises DbException; a bind error carries SQLite's code with the layer's text, for
// example "SQLITE_RANGE[25]: Error binding int param". A moved-from statement has none left.
class DbPreparedStatement {
public:
    DbPreparedStatement() = default;
    // Takes ownership of stmt, compiled on db.
    DbPreparedStatement(sqlite3* db, sqlite3_stmt* stmt);
    DbPreparedStatement(DbPreparedStatement&& other) noexcept;
    DbPreparedStatement& operator=(DbPreparedStatement&& other) noexcept;
    DbPreparedStatement(const DbPreparedStatement&) = delete;
    DbPreparedStatement& operator=(const DbPreparedStatement&) = delete;
    virtual ~DbPreparedStatement();

    void BindText(int parameter, const char* text);
    void BindInt(int parameter, int value);
    void BindReal(int parameter, double value);
    void BindBlob(int parameter, const void* bytes, int byteCount);
    void BindNull(int parameter);

    // Runs a statement that gives no rows; returns the rows it changed and rewinds.
    int Execute();
    // Runs a query; the cursor reads this statement without owning it, so it must not outlive it.
    DbCursor ExecuteQuery();
    void Rewind();
    void Release();

private:
    void RequireOpen() const;
    void RequireStatement() const;
    [[noreturn]] void RaiseFailedStep(int stepResult);

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};
