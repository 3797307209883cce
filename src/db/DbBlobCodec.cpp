#include "db/DbBlobCodec.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "db/DbBlobEncoding.h"
#include "db/DbException.h"

namespace {

// Room for byteCount raw bytes and, later, their encoding in the same block. Computed in 64 bits:
// in int arithmetic byteCount * 257 wraps for large blobs and gives a block that is too small.
long long EncodingCapacity(long long byteCount) { return byteCount * 257 / 254 + 3; }

[[noreturn]] void RaiseCannotAllocate() {
    throw DbException(DBLAYER_ERROR, "Cannot allocate memory", false);
}

}  // namespace

DbBlobCodec::~DbBlobCodec() { Release(); }

void DbBlobCodec::Allocate(long long capacity) {
    if (capacity <= 0 || capacity > INT_MAX) RaiseCannotAllocate();
    m_buffer = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(capacity)));
    if (!m_buffer) RaiseCannotAllocate();
    m_capacity = static_cast<int>(capacity);
}

unsigned char* DbBlobCodec::ReserveRaw(int byteCount) {
    Release();
    if (byteCount < 0) RaiseCannotAllocate();
    Allocate(EncodingCapacity(byteCount));
    m_rawLength = byteCount;
    m_holdsEncoded = false;
    return m_buffer;
}

void DbBlobCodec::SetRawBytes(const unsigned char* bytes, int byteCount) {
    ReserveRaw(byteCount);
    if (byteCount > 0) std::memcpy(m_buffer, bytes, static_cast<size_t>(byteCount));
}

void DbBlobCodec::SetEncodedText(const char* text) {
    Release();
    const size_t length = std::strlen(text);
    Allocate(static_cast<long long>(length) + 1);
    m_encodedLength = static_cast<int>(length);
    std::memcpy(m_buffer, text, length + 1);
    m_holdsEncoded = true;
}

const char* DbBlobCodec::EncodedText() {
    if (!m_buffer) ReserveRaw(0);
    if (!m_holdsEncoded) {
        std::unique_ptr<unsigned char, decltype(&std::free)> scratch(
            static_cast<unsigned char*>(std::malloc(static_cast<size_t>(m_rawLength) + 1)),
            &std::free);
        if (!scratch) RaiseCannotAllocate();
        std::memcpy(scratch.get(), m_buffer, static_cast<size_t>(m_rawLength));
        // Raw bytes decoded from a text given by SetEncodedText sit in a block sized for that
        // text, which can be shorter than their encoding here (a text with a literal quote).
        const long long needed = EncodingCapacity(m_rawLength);
        if (m_capacity < needed) {
            const int rawLength = m_rawLength;
            Release();
            Allocate(needed);
            m_rawLength = rawLength;
        }
        m_encodedLength = EncodeBinaryAsText(scratch.get(), m_rawLength, m_buffer);
        m_holdsEncoded = true;
    }
    return reinterpret_cast<const char*>(m_buffer);
}

const unsigned char* DbBlobCodec::RawBytes() {
    if (!m_buffer) return nullptr;
    if (m_holdsEncoded) {
        m_rawLength = DecodeTextToBinary(m_buffer, m_buffer);
        if (m_rawLength == -1) throw DbException(DBLAYER_ERROR, "Cannot decode binary", false);
        m_holdsEncoded = false;
    }
    return m_buffer;
}

int DbBlobCodec::RawLength() {
    RawBytes();
    return m_rawLength;
}

void DbBlobCodec::Release() {
    if (!m_buffer) return;
    m_rawLength = 0;
    m_capacity = 0;
    std::free(m_buffer);
    m_buffer = nullptr;
}
