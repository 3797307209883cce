/*
 * Owns one compiled statement and runs it repeatedly with bound values. The usual cycle is to
 * bind, run and rewind: Execute rewinds by itself, while ExecuteQuery leaves the statement on its
 * first row for a borrowing cursor, so Rewind must follow before the next bind. A failed step
 * rewinds the statement too and keeps it compiled. Release finalizes it, after which binding or
 * running raises an error.
 */
#include "db/DbPreparedStatement.h"

#include <sqlite3.h>

#include <utility>

#include "db/DbBusyWait.h"
#include "db/DbException.h"

DbPreparedStatement::DbPreparedStatement(sqlite3* db, sqlite3_stmt* stmt)
    : m_db(db), m_stmt(stmt) {}

// The source keeps its database pointer but loses the statement, so only the new object finalizes
// it.
DbPreparedStatement::DbPreparedStatement(DbPreparedStatement&& other) noexcept
    : m_db(other.m_db), m_stmt(std::exchange(other.m_stmt, nullptr)) {}

DbPreparedStatement& DbPreparedStatement::operator=(DbPreparedStatement&& other) noexcept {
    if (this == &other) return *this;
    // The old statement would leak if its pointer were simply overwritten; errors are swallowed
    // because this function may not throw.
    ReleaseQuietly(*this);
    m_db = other.m_db;
    m_stmt = std::exchange(other.m_stmt, nullptr);
    return *this;
}

DbPreparedStatement::~DbPreparedStatement() { ReleaseQuietly(*this); }

// Parameters are numbered from 1, unlike the columns of a cursor. SQLITE_TRANSIENT makes SQLite
// copy the text during the call, so the caller may free or change it right away. A null text binds
// NULL.
void DbPreparedStatement::BindText(int parameter, const char* text) {
    RequireStatement();
    const int result = sqlite3_bind_text(m_stmt, parameter, text, -1, SQLITE_TRANSIENT);
    if (result != SQLITE_OK) throw DbException(result, "Error binding string param", false);
}

void DbPreparedStatement::BindInt(int parameter, int value) {
    RequireStatement();
    const int result = sqlite3_bind_int(m_stmt, parameter, value);
    if (result != SQLITE_OK) throw DbException(result, "Error binding int param", false);
}

void DbPreparedStatement::BindReal(int parameter, double value) {
    RequireStatement();
    const int result = sqlite3_bind_double(m_stmt, parameter, value);
    if (result != SQLITE_OK) throw DbException(result, "Error binding double param", false);
}

// The bytes are copied as in BindText. A null pointer binds NULL whatever the count.
void DbPreparedStatement::BindBlob(int parameter, const void* bytes, int byteCount) {
    RequireStatement();
    const int result = sqlite3_bind_blob(m_stmt, parameter, bytes, byteCount, SQLITE_TRANSIENT);
    if (result != SQLITE_OK) throw DbException(result, "Error binding blob param", false);
}

void DbPreparedStatement::BindNull(int parameter) {
    RequireStatement();
    const int result = sqlite3_bind_null(m_stmt, parameter);
    if (result != SQLITE_OK) throw DbException(result, "Error binding NULL param", false);
}

// Only for statements that give no rows: a select that finds one stops with SQLITE_ROW[100]. Bound
// values survive the reset, so a parameter not bound again keeps its value in the next run.
int DbPreparedStatement::Execute() {
    RequireOpen();
    RequireStatement();
    const DbBusyWait waiting;
    const int result = sqlite3_step(m_stmt);
    if (result != SQLITE_DONE) RaiseFailedStep(result);
    // The count belongs to the connection, not to this statement, so it is taken straight after
    // the step.
    const int changed = sqlite3_changes(m_db);
    // Until it is reset, a statement that has been stepped refuses new bindings with
    // SQLITE_MISUSE.
    const int resetResult = sqlite3_reset(m_stmt);
    if (resetResult != SQLITE_OK) throw DbException(resetResult, sqlite3_errmsg(m_db), false);
    return changed;
}

DbCursor DbPreparedStatement::ExecuteQuery() {
    RequireOpen();
    RequireStatement();
    const DbBusyWait waiting;
    const int result = sqlite3_step(m_stmt);
    if (result != SQLITE_DONE && result != SQLITE_ROW) RaiseFailedStep(result);
    // The cursor only borrows the statement, so this object must outlive it. A rewind or another
    // run also moves the cursor's statement, since both share it.
    return DbCursor(m_db, m_stmt, result == SQLITE_DONE, false);
}

void DbPreparedStatement::Rewind() {
    if (!m_stmt) return;
    // Reset repeats the error of a failed last step. RaiseFailedStep has already reset after such
    // a failure, so the error is not raised a second time here.
    const int result = sqlite3_reset(m_stmt);
    if (result != SQLITE_OK) throw DbException(result, sqlite3_errmsg(m_db), false);
}

void DbPreparedStatement::Release() {
    if (!m_stmt) return;
    // The pointer is cleared first, so the destructor finds nothing left to finalize if this
    // throws.
    const int result = sqlite3_finalize(std::exchange(m_stmt, nullptr));
    if (result != SQLITE_OK) throw DbException(result, sqlite3_errmsg(m_db), false);
}

void DbPreparedStatement::RequireOpen() const {
    if (!m_db) throw DbException(DBLAYER_ERROR, "Database not open", false);
}

void DbPreparedStatement::RequireStatement() const {
    if (!m_stmt) throw DbException(DBLAYER_ERROR, "Null Virtual Machine pointer", false);
}

void DbPreparedStatement::RaiseFailedStep(int stepResult) {
    // The statement stays compiled and rewound for another run. Reset reports the step's own
    // error; a step that merely gave an unexpected row resets cleanly, and is raised as itself.
    const int result = sqlite3_reset(m_stmt);
    throw DbException(result != SQLITE_OK ? result : stepResult, sqlite3_errmsg(m_db), false);
}
