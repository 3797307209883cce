// Arbitrary bytes as a stored blob's text, decoded as the blob codec does; and as raw bytes,
// which must come back unchanged through encoding and decoding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "db/DbBlobCodec.h"
#include "db/DbBlobEncoding.h"
#include "db/DbException.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // As text: up to the first zero byte, as SQLite hands a text column over.
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<unsigned char> decoded(text.size() + 1);
    const int count =
        DecodeTextToBinary(reinterpret_cast<const unsigned char*>(text.c_str()), decoded.data());
    if (count > static_cast<int>(std::strlen(text.c_str()))) std::abort();
    DbBlobCodec fromText;
    fromText.SetEncodedText(text.c_str());
    try {
        const unsigned char* raw = fromText.RawBytes();
        if (fromText.RawLength() != count || (count > 0 && std::memcmp(raw, decoded.data(), count)))
            std::abort();
        fromText.EncodedText();
    } catch (const DbException&) {
        if (count != -1) std::abort();
    }

    // As raw bytes: the encoding has no zero byte and no quote, and decodes to the same bytes.
    DbBlobCodec fromRaw;
    fromRaw.SetRawBytes(data, static_cast<int>(size));
    const std::string encoded = fromRaw.EncodedText();
    if (encoded.find('\'') != std::string::npos) std::abort();
    DbBlobCodec back;
    back.SetEncodedText(encoded.c_str());
    if (back.RawLength() != static_cast<int>(size) ||
        (size > 0 && std::memcmp(back.RawBytes(), data, size)))
        std::abort();
    return 0;
}
