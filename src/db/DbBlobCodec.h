#pragma once

// A buffer that holds binary data either as raw bytes or as the text of EncodeBinaryAsText, and
// turns one into the other in place when the other form is asked for.
//
//     DbBlobCodec codec;
//     codec.SetRawBytes(bytes, count);
//     sql.Format("insert into t values ('%s');", codec.EncodedText());
//
// Raw bytes get room for their own encoding (count * 257 / 254 + 3 bytes). A codec that holds
// nothing counts as zero raw bytes. Failures raise DbException.
class DbBlobCodec {
public:
    DbBlobCodec() = default;
    DbBlobCodec(const DbBlobCodec&) = delete;
    DbBlobCodec& operator=(const DbBlobCodec&) = delete;
    ~DbBlobCodec();

    // Makes room for byteCount raw bytes and returns it, for the caller to fill.
    unsigned char* ReserveRaw(int byteCount);
    void SetRawBytes(const unsigned char* bytes, int byteCount);
    void SetEncodedText(const char* text);

    const char* EncodedText();
    // Raises "Cannot decode binary" when the held text is not a valid encoding.
    const unsigned char* RawBytes();
    int RawLength();
    // Bytes allocated for the buffer.
    int Capacity() const { return m_capacity; }

    void Release();

private:
    void Allocate(long long capacity);

    unsigned char* m_buffer = nullptr;
    int m_rawLength = 0;
    int m_capacity = 0;
    int m_encodedLength = 0;
    bool m_holdsEncoded = false;
};
