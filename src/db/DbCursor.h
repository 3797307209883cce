#pragma once

struct sqlite3;
struct sqlite3_stmt;

// A forward-only walk over the rows of one query. A cursor from DbConnection::RunQuery stands on
// the first row (or at its end when there is none) and owns its statement; one from
// DbPreparedStatement::ExecuteQuery reads the prepared statement without owning it.
//
//     DbCursor rows = db.RunQuery("select id, name from facedata;");
//     for (; !rows.IsAtEnd(); rows.Advance()) use(rows.IntValue(0, 0), rows.TextValue(1, ""));
//
// Column indexes are zero-based; texts and blobs point into SQLite's memory and stay valid until
// the next step. Every failure raises DbException. A moved-from cursor has no statement: every
// operation but Release then raises "Null Virtual Machine pointer".
class DbCursor {
public:
    // An empty cursor: no statement, at its end.
    DbCursor() = default;
    // db is used only for error texts; ownsStatement: the cursor finalizes stmt on release.
    DbCursor(sqlite3* db, sqlite3_stmt* stmt, bool atEnd, bool ownsStatement);
    DbCursor(DbCursor&& other) noexcept;
    DbCursor& operator=(DbCursor&& other) noexcept;
    DbCursor(const DbCursor&) = delete;
    DbCursor& operator=(const DbCursor&) = delete;
    virtual ~DbCursor();

    bool IsAtEnd() const;
    // Steps to the next row. A failed step leaves the cursor without a statement.
    void Advance();

    int ColumnCount() const;
    // The first column whose name matches exactly (case-sensitive).
    int ColumnIndexOf(const char* name) const;
    const char* ColumnNameAt(int index) const;
    const char* ColumnDeclaredType(int index) const;
    // SQLite's storage class: 1 integer, 2 real, 3 text, 4 blob, 5 NULL.
    int ColumnStorageType(int index) const;

    // Values of the current row; the defaults stand in for NULL (TextValue gives back the very
    // default pointer). Each also takes a column name, looked up with ColumnIndexOf.
    const char* ColumnText(int index) const;
    const char* ColumnText(const char* name) const;
    int IntValue(int index, int defaultValue) const;
    int IntValue(const char* name, int defaultValue) const;
    double RealValue(int index, double defaultValue) const;
    double RealValue(const char* name, double defaultValue) const;
    const char* TextValue(int index, const char* defaultValue) const;
    const char* TextValue(const char* name, const char* defaultValue) const;
    bool IsNullValue(int index) const;
    bool IsNullValue(const char* name) const;
    const void* BlobValue(int index, int& byteCount) const;
    const void* BlobValue(const char* name, int& byteCount) const;

    // Finalizes an owned statement; a cursor that does not own its statement lets go of nothing.
    void Release();
    void RequireStatement() const;

private:
    void RequireIndex(int index) const;
    [[noreturn]] void RaiseFailedStep(int stepResult);

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    bool m_atEnd = true;
    int m_columnCount = 0;
    bool m_ownsStatement = false;
};
