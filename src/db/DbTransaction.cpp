#include "db/DbTransaction.h"

#include "db/DbException.h"

DbTransaction::DbTransaction(DbConnection& db) : m_db(db) { m_db.RunStatement("begin immediate;"); }

DbTransaction::~DbTransaction() {
    if (!m_open) return;
    try {
        m_db.RunStatement("rollback;");
    } catch (const DbException&) {
        // SQLite has already rolled back after some errors; the transaction is gone either way.
    }
}

void DbTransaction::Commit() {
    m_db.RunStatement("commit;");
    m_open = false;
}
