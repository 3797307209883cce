// Arbitrary bytes as a recognition cache file: once as they are, and once with the checksum the
// reader expects appended, so that the fuzzer also reaches the reading behind the checksum.
#include <xxhash.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "recognition/CacheFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    DecodeCacheFile({data, size});

    const XXH64_hash_t checksum = XXH3_64bits(data, size);
    std::vector<std::uint8_t> sealed(data, data + size);
    sealed.resize(size + sizeof(checksum));
    std::memcpy(sealed.data() + size, &checksum, sizeof(checksum));
    DecodeCacheFile(sealed);
    return 0;
}
