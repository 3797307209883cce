#pragma once

// An SQL text formatted by SQLite's own printf, which adds the SQL quoting conversions: %q
// doubles single quotes, %Q also adds the surrounding quotes (and gives NULL for a null text).
//
//     DbTextBuffer sql;
//     db.RunStatement(sql.Format("delete from t where name=%Q;", name));
//
// The buffer owns the last formatted text until the next Format, Release or its destruction.
class DbTextBuffer {
public:
    DbTextBuffer() = default;
    DbTextBuffer(const DbTextBuffer&) = delete;
    DbTextBuffer& operator=(const DbTextBuffer&) = delete;
    ~DbTextBuffer();

    // Null only when SQLite cannot allocate the text.
    const char* Format(const char* format, ...);
    void Release();

private:
    char* m_text = nullptr;  // from sqlite3_vmprintf
};
