#include "face/ImageFile.h"

// libjpeg's header needs FILE and size_t declared first.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The one pass's picture, or OpenCV's decoding of what it left to it, or nothing.
cv::Mat Finish(OnePass outcome, const cv::Mat& picture, const std::vector<unsigned char>& bytes) {
    switch (outcome) {
        case OnePass::Decoded:
            return picture;
        case OnePass::Uncommon:
            return DecodePhoto(bytes);
        default:
            return {};
    }
}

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

// Where libpng reads a PNG in memory from: asking beyond the end is an error, as in OpenCV.
struct PngSource {
    const std::vector<unsigned char>& bytes;
    std::size_t position = 0;
};

void ReadPngBytes(png_structp png, png_bytep destination, png_size_t size) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (size > source->bytes.size() - source->position)
        png_error(png, "PNG input buffer is incomplete");
    std::memcpy(destination, source->bytes.data() + source->position, size);
    source->position += size;
}

// libpng's warnings (a damaged ancillary chunk, which it skips) leave the picture whole.
void IgnorePngWarning(png_structp, png_const_charp) {}

// A PNG without an eXIf chunk (which may turn the picture), decoded with the transforms OpenCV
// asks of libpng for a colour picture, so that the pixels are OpenCV's; any error of libpng's,
// a truncation included, refuses it as OpenCV does. The picture and its row pointers belong to
// the caller, so that libpng's jump back leaves nothing to destroy.
void DecodeCommonPng(png_structp png, png_infop info, png_infop endInfo, cv::Mat& picture,
                     std::vector<png_bytep>& rows, OnePass& outcome) {
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, nullptr, nullptr, nullptr);
    if (!WithinPixelLimit(width, height)) return;
    if (png_get_valid(png, info, PNG_INFO_eXIf)) {
        outcome = OnePass::Uncommon;
        return;
    }
    if (depth == 16) png_set_strip_16(png);
    png_set_strip_alpha(png);
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if ((colour & PNG_COLOR_MASK_COLOR) == 0 && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (colour & PNG_COLOR_MASK_COLOR)
        png_set_bgr(png);
    else
        png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    picture.create(static_cast<int>(height), static_cast<int>(width), CV_8UC3);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = picture.ptr(static_cast<int>(y));
    png_read_image(png, rows.data());
    png_read_end(png, endInfo);
    outcome = OnePass::Decoded;
}

cv::Mat DecodePng(const std::vector<unsigned char>& bytes) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, IgnorePngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    png_infop endInfo = info ? png_create_info_struct(png) : nullptr;
    PngSource source{bytes};
    cv::Mat picture;
    std::vector<png_bytep> rows;
    OnePass outcome = OnePass::Refused;
    if (endInfo) {
        png_set_read_fn(png, &source, ReadPngBytes);
        try {
            if (setjmp(png_jmpbuf(png)) == 0)
                DecodeCommonPng(png, info, endInfo, picture, rows, outcome);
        } catch (const std::exception&) {
            // The picture's allocation failed.
            outcome = OnePass::Refused;
        }
    }
    png_destroy_read_struct(&png, &info, &endInfo);
    return Finish(outcome, picture, bytes);
}

// The picture's rows, in RGB order for a colour one, written as OpenCV's JPEG encoder writes them
// with its default settings (quality 95, baseline, no restart markers), so that the files'
// bytes are OpenCV's. The row buffer belongs to the caller, so that libjpeg's jump back leaves
// nothing to destroy.
void CompressJpeg(jpeg_compress_struct& info, const cv::Mat& image,
                  std::vector<unsigned char>& rgb) {
    info.image_width = static_cast<JDIMENSION>(image.cols);
    info.image_height = static_cast<JDIMENSION>(image.rows);
    const bool colour = image.channels() == 3;
    info.input_components = colour ? 3 : 1;
    info.in_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    info.restart_interval = 0;
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    rgb.resize(static_cast<std::size_t>(image.cols) * 3);
    for (int y = 0; y < image.rows; ++y) {
        JSAMPROW row = const_cast<JSAMPROW>(image.ptr(y));
        if (colour) {
            for (int x = 0; x < image.cols; ++x) {
                rgb[3 * x] = row[3 * x + 2];
                rgb[3 * x + 1] = row[3 * x + 1];
                rgb[3 * x + 2] = row[3 * x];
            }
            row = rgb.data();
        }
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
}

bool EncodeJpeg(const cv::Mat& image, std::vector<unsigned char>& bytes) {
    jpeg_compress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JumpBack;
    jpeg_create_compress(&info);
    unsigned char* output = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &output, &size);
    std::vector<unsigned char> rgb;
    bool written = false;
    try {
        if (setjmp(errors.jump) == 0) {
            CompressJpeg(info, image, rgb);
            written = true;
        }
    } catch (const std::exception&) {
        // The row buffer's allocation failed.
    }
    jpeg_destroy_compress(&info);
    if (written) bytes.assign(output, output + size);
    std::free(output);
    return written;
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
    // The stored images: 8-bit grey or colour JPEGs, written without the codecs module.
    const bool plainPicture = image.depth() == CV_8U &&
                              (image.channels() == 1 || image.channels() == 3) && !image.empty();
    if (ending == ".jpg" && plainPicture) {
        if (EncodeJpeg(image, bytes)) return true;
        bytes.clear();
        return false;
    }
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
    if (IsPng(bytes)) return DecodePng(bytes);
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
    return Finish(outcome, picture, bytes);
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
