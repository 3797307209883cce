/*
 * Formats text with SQLite's printf into memory it owns; Format frees the previous text first, so
 * no argument may point into it.
 */
#include "db/DbTextBuffer.h"

#include <sqlite3.h>

#include <cstdarg>

DbTextBuffer::~DbTextBuffer() { Release(); }

const char* DbTextBuffer::Format(const char* format, ...) {
    Release();
    va_list arguments;
    va_start(arguments, format);
    m_text = sqlite3_vmprintf(format, arguments);
    va_end(arguments);
    return m_text;
}

void DbTextBuffer::Release() {
    sqlite3_free(m_text);
    m_text = nullptr;
}
