#pragma once

#include "db/DbConnection.h"

// Several statements that succeed together or not at all. Begins an immediate transaction (the
// write lock is taken at once, so a busy database fails here and not halfway) and rolls it back
// on destruction unless Commit was called.
//
//     DbTransaction transaction(db);
//     db.RunStatement("insert ...;");
//     transaction.Commit();
//
// The connection must outlive the transaction. Begin and Commit raise DbException; the rollback
// in the destructor never throws (SQLite may already have rolled back after an error).
class DbTransaction {
public:
    explicit DbTransaction(DbConnection& db);
    ~DbTransaction();
    DbTransaction(const DbTransaction&) = delete;
    DbTransaction& operator=(const DbTransaction&) = delete;

    void Commit();

private:
    DbConnection& m_db;
    bool m_open = true;
};
