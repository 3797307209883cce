// Arbitrary bytes through both photo decoders: the one-pass JPEG decoder and the libpng one
// (DecodeStoredImage) must give exactly the pixels of OpenCV's (DecodePhoto), or refuse when it
// refuses.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>

#include "face/ImageFile.h"

namespace {

// A header claiming millions of pixels costs the fuzzer seconds and gigabytes per input without
// reaching code that small pictures do not; such inputs are skipped. The decoders' own limit is
// covered by the tests.
constexpr std::uint64_t kMaxFuzzedPixels = 1'000'000;

struct HeaderErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void JumpBack(j_common_ptr info) {
    std::longjmp(reinterpret_cast<HeaderErrors*>(info->err)->jump, 1);
}

void Quiet(j_common_ptr, int) {}

// The size a PNG's header chunk claims: big-endian width and height after the signature and the
// chunk's length and type.
std::uint64_t PngPixels(const std::uint8_t* data) {
    auto word = [&](int at) {
        return std::uint64_t{data[at]} << 24 | data[at + 1] << 16 | data[at + 2] << 8 |
               data[at + 3];
    };
    return word(16) * word(20);
}

// False for a JPEG or PNG whose header claims more than kMaxFuzzedPixels; anything else is
// fuzzed.
bool SmallEnough(const std::uint8_t* data, std::size_t size) {
    if (size >= 24 && std::memcmp(data, "\x89PNG", 4) == 0)
        return PngPixels(data) <= kMaxFuzzedPixels;
    if (size < 3 || data[0] != 0xFF || data[1] != 0xD8) return true;
    jpeg_decompress_struct info;
    HeaderErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JumpBack;
    errors.manager.emit_message = Quiet;
    jpeg_create_decompress(&info);
    bool small = true;
    if (setjmp(errors.jump) == 0) {
        jpeg_mem_src(&info, data, size);
        if (jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK)
            small = std::uint64_t{info.image_width} * info.image_height <= kMaxFuzzedPixels;
    }
    jpeg_destroy_decompress(&info);
    return small;
}

bool SamePixels(const cv::Mat& a, const cv::Mat& b) {
    if (a.size() != b.size() || a.type() != b.type()) return false;
    for (int y = 0; y < a.rows; ++y) {
        if (std::memcmp(a.ptr(y), b.ptr(y), a.cols * a.elemSize()) != 0) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    cv::setNumThreads(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!SmallEnough(data, size)) return 0;
    const std::vector<unsigned char> bytes(data, data + size);
    const cv::Mat stored = DecodeStoredImage(bytes);
    const cv::Mat photo = DecodePhoto(bytes);
    if (stored.empty() != photo.empty()) {
        std::fprintf(stderr, "one decoder refused: DecodeStoredImage %s, DecodePhoto %s\n",
                     stored.empty() ? "refused" : "decoded", photo.empty() ? "refused" : "decoded");
        std::abort();
    }
    if (!stored.empty() && !SamePixels(stored, photo)) {
        std::fprintf(stderr, "different pictures: %dx%d type %d against %dx%d type %d\n",
                     stored.cols, stored.rows, stored.type(), photo.cols, photo.rows, photo.type());
        std::abort();
    }
    return 0;
}
