/*
 * Walks the rows of a statement whose first step was made by whoever built the cursor, and reads
 * columns of the current row. Reads by name are resolved to an index and then take the same path
 * as reads by index, which checks the statement and the range before asking SQLite. The ownership
 * flag decides how the statement ends: an owned one is finalized, a borrowed one is left to the
 * prepared statement. A null statement pointer marks a cursor that was moved from, released or
 * failed.
 */
#include "db/DbCursor.h"

#include <sqlite3.h>

#include <cstring>
#include <utility>

#include "db/DbBusyWait.h"
#include "db/DbException.h"

namespace {
constexpr int kNullStorage = SQLITE_NULL;
}

// The column count is read once and serves as the bound for every later index check.
DbCursor::DbCursor(sqlite3* db, sqlite3_stmt* stmt, bool atEnd, bool ownsStatement)
    : m_db(db),
      m_stmt(stmt),
      m_atEnd(atEnd),
      m_columnCount(sqlite3_column_count(stmt)),
      m_ownsStatement(ownsStatement) {}

DbCursor::DbCursor(DbCursor&& other) noexcept
    : m_db(other.m_db),
      m_stmt(std::exchange(other.m_stmt, nullptr)),
      m_atEnd(other.m_atEnd),
      m_columnCount(other.m_columnCount),
      m_ownsStatement(other.m_ownsStatement) {}

DbCursor& DbCursor::operator=(DbCursor&& other) noexcept {
    if (this == &other) return *this;
    // The statement held so far must go before its pointer is overwritten, and quietly, since a
    // move assignment may not throw.
    ReleaseQuietly(*this);
    m_db = other.m_db;
    m_stmt = std::exchange(other.m_stmt, nullptr);
    m_atEnd = other.m_atEnd;
    m_columnCount = other.m_columnCount;
    m_ownsStatement = other.m_ownsStatement;
    return *this;
}

DbCursor::~DbCursor() { ReleaseQuietly(*this); }

bool DbCursor::IsAtEnd() const {
    RequireStatement();
    return m_atEnd;
}

// Call this only while IsAtEnd is false: SQLite restarts a finished statement on the next step,
// which would run the query again.
void DbCursor::Advance() {
    RequireStatement();
    const DbBusyWait waiting;
    const int result = sqlite3_step(m_stmt);
    if (result == SQLITE_DONE) {
        m_atEnd = true;
    } else if (result != SQLITE_ROW) {
        RaiseFailedStep(result);
    }
}

void DbCursor::RaiseFailedStep(int stepResult) {
    // An owned statement is finalized; a borrowed one is only rewound and stays with its owner.
    const int result = m_ownsStatement ? sqlite3_finalize(m_stmt) : sqlite3_reset(m_stmt);
    // Finalize has made an owned pointer invalid, so clearing it keeps the destructor from
    // finalizing twice. For a borrowed statement only this cursor's copy is cleared; the owner can
    // run it again.
    m_stmt = nullptr;
    throw DbException(result != SQLITE_OK ? result : stepResult, sqlite3_errmsg(m_db), false);
}

int DbCursor::ColumnCount() const {
    RequireStatement();
    return m_columnCount;
}

// The search is linear and runs on each read by name, so a loop over many rows does better to look
// the index up once. A null name ends in the same error as an unknown one.
int DbCursor::ColumnIndexOf(const char* name) const {
    RequireStatement();
    if (name) {
        for (int index = 0; index < m_columnCount; ++index) {
            const char* columnName = sqlite3_column_name(m_stmt, index);
            if (columnName && std::strcmp(columnName, name) == 0) return index;
        }
    }
    throw DbException(DBLAYER_ERROR, "Invalid field name requested", false);
}

const char* DbCursor::ColumnNameAt(int index) const {
    RequireIndex(index);
    return sqlite3_column_name(m_stmt, index);
}

const char* DbCursor::ColumnDeclaredType(int index) const {
    RequireIndex(index);
    return sqlite3_column_decltype(m_stmt, index);
}

int DbCursor::ColumnStorageType(int index) const {
    RequireIndex(index);
    return sqlite3_column_type(m_stmt, index);
}

// NULL comes back as a null pointer here, which RunScalarQuery relies on; TextValue puts a default
// in its place.
const char* DbCursor::ColumnText(int index) const {
    RequireIndex(index);
    return reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, index));
}

const char* DbCursor::ColumnText(const char* name) const { return ColumnText(ColumnIndexOf(name)); }

int DbCursor::IntValue(int index, int defaultValue) const {
    // SQLite converts NULL to 0, so the type has to be checked first to tell the two apart. With a
    // default of -1, NULL gives -1 and a stored 0 gives 0.
    if (ColumnStorageType(index) == kNullStorage) return defaultValue;
    return sqlite3_column_int(m_stmt, index);
}

int DbCursor::IntValue(const char* name, int defaultValue) const {
    return IntValue(ColumnIndexOf(name), defaultValue);
}

double DbCursor::RealValue(int index, double defaultValue) const {
    if (ColumnStorageType(index) == kNullStorage) return defaultValue;
    return sqlite3_column_double(m_stmt, index);
}

double DbCursor::RealValue(const char* name, double defaultValue) const {
    return RealValue(ColumnIndexOf(name), defaultValue);
}

const char* DbCursor::TextValue(int index, const char* defaultValue) const {
    if (ColumnStorageType(index) == kNullStorage) return defaultValue;
    return reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, index));
}

const char* DbCursor::TextValue(const char* name, const char* defaultValue) const {
    return TextValue(ColumnIndexOf(name), defaultValue);
}

bool DbCursor::IsNullValue(int index) const { return ColumnStorageType(index) == kNullStorage; }

bool DbCursor::IsNullValue(const char* name) const { return IsNullValue(ColumnIndexOf(name)); }

// NULL and a zero-length blob both give a null pointer and a count of 0; IsNullValue tells them
// apart.
const void* DbCursor::BlobValue(int index, int& byteCount) const {
    RequireIndex(index);
    byteCount = sqlite3_column_bytes(m_stmt, index);
    return sqlite3_column_blob(m_stmt, index);
}

const void* DbCursor::BlobValue(const char* name, int& byteCount) const {
    return BlobValue(ColumnIndexOf(name), byteCount);
}

void DbCursor::Release() {
    if (!m_stmt || !m_ownsStatement) return;
    // The pointer is cleared before the result is examined, so a second Release does nothing even
    // when this one throws.
    const int result = sqlite3_finalize(std::exchange(m_stmt, nullptr));
    if (result != SQLITE_OK) throw DbException(result, sqlite3_errmsg(m_db), false);
}

void DbCursor::RequireStatement() const {
    if (!m_stmt) throw DbException(DBLAYER_ERROR, "Null Virtual Machine pointer", false);
}

// The statement is checked first, so a moved-from cursor reports its missing statement and not a
// bad index. With 3 columns, 0 to 2 pass.
void DbCursor::RequireIndex(int index) const {
    RequireStatement();
    if (index < 0 || index >= m_columnCount) {
        throw DbException(DBLAYER_ERROR, "Invalid field index requested", false);
    }
}
