#include "face/ImageFile.h"

// libjpeg's header needs FILE and size_t declared first.
#include <csetjmp>
#include <cstdio>
#include <exception>

#include <jerror.h>
#include <jpeglib.h>
#include <png.h>

#include "face/CodecsModule.h"
#include "face/RegularFile.h"

namespace {

bool WithinPixelLimit(std::uint64_t width, std::uint64_t height) {
    return width * height <= kMaxPhotoPixels;
}

// libjpeg reports a fatal error through error_exit, which must not return; it jumps back to the
// check instead (no C++ object with a destructor lives between the setjmp and the jump).
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void JumpBack(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

// Warnings that mean image data was missing or damaged: libjpeg fills the rest with grey and
// carries on, so they end the check as fatal errors do. Other warnings (stray bytes between
// markers, an unknown JFIF version) leave the picture whole and are ignored, as are the traces.
void JumpBackOnDamage(j_common_ptr info, int level) {
    if (level >= 0) return;
    switch (info->err->msg_code) {
        case JWRN_JPEG_EOF:
        case JWRN_HIT_MARKER:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_MUST_RESYNC:
        case JWRN_NOT_SEQUENTIAL:
        case JWRN_BOGUS_PROGRESSION:
            JumpBack(info);
        default:
            return;
    }
}

// Reads the header and, when it is within the limit, every coded block: decoding at an eighth
// of the size still reads all the image data but spends little on the pixels.
void ReadAllBlocks(jpeg_decompress_struct& info, const std::vector<unsigned char>& bytes) {
    jpeg_mem_src(&info, bytes.data(), bytes.size());
    jpeg_read_header(&info, TRUE);
    if (!WithinPixelLimit(info.image_width, info.image_height))
        JumpBack(reinterpret_cast<j_common_ptr>(&info));
    info.scale_num = 1;
    info.scale_denom = 8;
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&info);
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               info.output_width * info.output_components, 1);
    while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, row, 1);
}

// A decompressor whose errors, and warnings of missing or damaged data, jump back to the
// caller's setjmp.
void CreateDecompress(jpeg_decompress_struct& info, JpegErrors& errors) {
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JumpBack;
    errors.manager.emit_message = JumpBackOnDamage;
    jpeg_create_decompress(&info);
}

bool JpegIsWhole(const std::vector<unsigned char>& bytes) {
    jpeg_decompress_struct info;
    JpegErrors errors;
    CreateDecompress(info, errors);
    bool whole = false;
    if (setjmp(errors.jump) == 0) {
        ReadAllBlocks(info, bytes);
        whole = true;
    }
    jpeg_destroy_decompress(&info);
    return whole;
}

// How the one-pass decoding of a JPEG ended.
enum class OnePass { Decoded, Refused, Uncommon };

// OpenCV takes the orientation from the first APP1 block whatever its name ("Exif", XMP or
// another), so any APP1 block may turn the picture.
bool HasApp1(const jpeg_decompress_struct& info) {
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
        if (marker->marker == JPEG_APP0 + 1) return true;
    }
    return false;
}

// A JPEG of the common layout (three YCbCr components, no APP1 block, which may turn the
// picture), decoded in the pass that checks its blocks: the picture is what OpenCV decodes, in
// the same colour conversion, and damage refuses it as JpegIsWhole does. What follows the last
// row is not read: OpenCV keeps the picture whatever it holds, a damaged marker included.
void DecodeCommonJpeg(jpeg_decompress_struct& info, const std::vector<unsigned char>& bytes,
                      cv::Mat& picture, OnePass& outcome) {
    jpeg_mem_src(&info, bytes.data(), bytes.size());
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    if (!WithinPixelLimit(info.image_width, info.image_height))
        JumpBack(reinterpret_cast<j_common_ptr>(&info));
    if (info.num_components != 3 || info.jpeg_color_space != JCS_YCbCr || HasApp1(info)) {
        outcome = OnePass::Uncommon;
        return;
    }
    info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&info);
    picture.create(static_cast<int>(info.output_height), static_cast<int>(info.output_width),
                   CV_8UC3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = picture.ptr(static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    outcome = OnePass::Decoded;
}

// The simplified libpng interface reads only the header here. Truncated or damaged image data
// makes OpenCV's own PNG decoding fail, so it needs no check of its own.
bool PngHeaderWithinLimit(const std::vector<unsigned char>& bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
    const bool within = WithinPixelLimit(image.width, image.height);
    png_image_free(&image);
    return within;
}

bool IsJpeg(const std::vector<unsigned char>& bytes) {
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

bool IsPng(const std::vector<unsigned char>& bytes) {
    return bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0;
}

}  // namespace

bool WriteImageFile(const std::string& path, const cv::Mat& image) {
    const CodecsModule* codecs = Codecs();
    return codecs && codecs->writeImage(path.c_str(), &image);
}

bool EncodeImage(const std::string& ending, const cv::Mat& image,
                 std::vector<unsigned char>& bytes) {
    const CodecsModule* codecs = Codecs();
    if (codecs && codecs->encodeImage(ending.c_str(), &image, &bytes)) return true;
    bytes.clear();
    return false;
}

cv::Mat DecodePhoto(const std::vector<unsigned char>& bytes) {
    // JPEG and PNG, the compressed formats of nearly every photograph, are checked before
    // decoding. Other formats OpenCV reads (BMP, PNM, TIFF, WebP, ...) are still photographs the
    // operator may name; for them OpenCV's own pixel cap, checked after the header, applies.
    if (IsJpeg(bytes) && !JpegIsWhole(bytes)) return {};
    if (IsPng(bytes) && !PngHeaderWithinLimit(bytes)) return {};
    const CodecsModule* codecs = Codecs();
    cv::Mat picture;
    if (!codecs || !codecs->decodeImage(bytes.data(), bytes.size(), &picture)) return {};
    return picture;
}

cv::Mat DecodeStoredImage(const std::vector<unsigned char>& bytes) {
    if (!IsJpeg(bytes)) return DecodePhoto(bytes);
    jpeg_decompress_struct info;
    JpegErrors errors;
    CreateDecompress(info, errors);
    cv::Mat picture;
    OnePass outcome = OnePass::Refused;
    try {
        if (setjmp(errors.jump) == 0) DecodeCommonJpeg(info, bytes, picture, outcome);
    } catch (const std::exception&) {
        // The picture's allocation failed.
        outcome = OnePass::Refused;
    }
    jpeg_destroy_decompress(&info);
    switch (outcome) {
        case OnePass::Decoded:
            return picture;
        case OnePass::Uncommon:
            return DecodePhoto(bytes);
        default:
            return {};
    }
}

cv::Mat ReadPhoto(const std::string& path, std::string& problem) {
    std::vector<unsigned char> bytes;
    if (const std::error_code error = ReadRegularFile(path, kMaxPhotoBytes, bytes)) {
        problem = error.message();
        return {};
    }
    if (bytes.empty()) {
        problem = "empty file";
        return {};
    }
    cv::Mat photo = DecodeStoredImage(bytes);
    if (photo.empty()) problem = "cannot be decoded (not a picture, damaged or truncated)";
    return photo;
}

cv::Mat ReadPhoto(const std::string& path) {
    std::string problem;
    return ReadPhoto(path, problem);
}
