#pragma once

#include <stdexcept>

// The layer's own result code, for every error that the layer itself detects. All other codes
// are SQLite's, passed through unchanged.
inline constexpr int DBLAYER_ERROR = 1000;

// The one error type of the SQLite access layer. Its message, what(), reads "NAME[CODE]: TEXT",
// for example "DBLAYER_ERROR[1000]: Database not open" or "SQLITE_BUSY[5]: database is locked".
// A std::runtime_error, so that whoever catches std::exception also catches it.
class DbException : public std::runtime_error {
public:
    // Builds the message from the code and the text (null: nothing after the colon and blank).
    // With releaseText set the text was allocated by SQLite for the caller and is freed here.
    DbException(int code, const char* text, bool releaseText);

    int Code() const { return m_code; }

    // The names of SQLite's primary result codes ("SQLITE_OK" to "SQLITE_WARNING", "SQLITE_ROW",
    // "SQLITE_DONE") and "DBLAYER_ERROR"; "UNKNOWN_ERROR" for any other code, extended codes
    // included (the layer never turns them on).
    static const char* CodeName(int code);

private:
    int m_code;
};

// Releases a resource where an error has no one to go to (destructors, move assignments): the
// resource is gone either way.
template <class Resource>
void ReleaseQuietly(Resource& resource) noexcept {
    try {
        resource.Release();
    } catch (const DbException&) {
    }
}
