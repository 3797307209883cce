/*
 * Checks that ReadPhoto, DecodePhoto and DecodeStoredImage accept whole pictures within the size
 * limit and refuse the rest, and that EncodeImage writes the same JPEG bytes as OpenCV. The
 * helpers at the top build the inputs in memory: real photos, photos cut short or altered, and PNG
 * files put together by hand or by libpng. A table of cases pairs each builder with whether it is
 * readable. Two tests run over that table, one comparing ReadPhoto with OpenCV and one comparing
 * DecodeStoredImage with DecodePhoto, so a new case is checked by both.
 */
#include "face/ImageFile.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "common/TempDir.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Stream buffer iterators hand over raw bytes without skipping white space, which binary data
// needs. A file that cannot be opened gives an empty vector.
Bytes FileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// With no parameters OpenCV uses its default settings. The encoder test relies on that when it
// takes these bytes as the expected ones.
Bytes Encoded(const std::string& extension, const cv::Mat& image, std::vector<int> params = {}) {
    Bytes bytes;
    cv::imencode(extension, image, bytes, params);
    return bytes;
}

// The sources are functions and not constants, so the case table can name them and the files are
// read only when a case runs.
Bytes Grace() { return FileBytes(TestData("grace_hopper.jpg")); }
Bytes Astronaut() { return FileBytes(TestData("astronaut.png")); }
Bytes ProgressiveGrace() {
    return Encoded(".jpg", cv::imread(TestData("grace_hopper.jpg")),
                   {cv::IMWRITE_JPEG_PROGRESSIVE, 1});
}

// The first `fraction` of the bytes, as a download or copy cut short leaves them.
std::function<Bytes()> Cut(Bytes (*source)(), double fraction) {
    // Captures by value, since the returned function is called long after source and fraction have
    // gone out of scope. The length is rounded down: half of 1,005 bytes is 502.
    return [=] {
        Bytes bytes = source();
        bytes.resize(static_cast<std::size_t>(bytes.size() * fraction));
        return bytes;
    };
}

// All but the last `count` bytes.
std::function<Bytes()> CutEnd(Bytes (*source)(), std::size_t count) {
    // count must not exceed the size, because the subtraction is unsigned and would wrap round to
    // a huge length.
    return [=] {
        Bytes bytes = source();
        bytes.resize(bytes.size() - count);
        return bytes;
    };
}

// Overwrites width bytes that must already exist, highest byte first: 100,000 in four bytes
// becomes 00 01 86 A0. Bits that do not fit the width are dropped, so two bytes hold at most
// 65,535.
void PutBigEndian(Bytes& bytes, std::size_t at, std::uint32_t value, int width) {
    for (int k = 0; k < width; ++k) bytes[at + k] = (value >> (8 * (width - 1 - k))) & 0xFF;
}

// Builds one whole PNG chunk of length, type, data and checksum. The length counts the data alone,
// so an empty IEND chunk has length 0 but takes 12 bytes in the file.
void AppendChunk(Bytes& png, const char* type, const Bytes& data) {
    Bytes chunk(8);
    PutBigEndian(chunk, 0, static_cast<std::uint32_t>(data.size()), 4);
    std::copy(type, type + 4, chunk.begin() + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    // The checksum covers the type and the data but not the length, hence the start at byte 4. A
    // wrong one would get the chunk rejected for its checksum and not for what the case is about.
    const uLong crc = crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4));
    chunk.resize(chunk.size() + 4);
    PutBigEndian(chunk, chunk.size() - 4, static_cast<std::uint32_t>(crc), 4);
    png.insert(png.end(), chunk.begin(), chunk.end());
}

// A PNG of under 70 bytes whose header claims 100,000 × 100,000 colour pixels, with a few bytes of
// compressed rows: the decompression bomb that made OpenCV throw.
Bytes BombPng() {
    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The bytes not set below stay 0, which selects the standard compression and filtering and no
    // interlacing.
    Bytes header(13);
    PutBigEndian(header, 0, 100000, 4);
    PutBigEndian(header, 4, 100000, 4);
    header[8] = 8;  // bits per sample
    header[9] = 2;  // colour
    AppendChunk(png, "IHDR", header);
    Bytes rows(64, 0);
    // compressBound gives the worst case for the buffer. compress then overwrites packedSize with
    // the length really used, so the buffer is trimmed to it before it goes into the chunk.
    uLongf packedSize = compressBound(rows.size());
    Bytes packed(packedSize);
    compress(packed.data(), &packedSize, rows.data(), rows.size());
    packed.resize(packedSize);
    AppendChunk(png, "IDAT", packed);
    AppendChunk(png, "IEND", {});
    return png;
}

// Grace Hopper's JPEG with the frame header's size set to `width` × `height`.
Bytes GraceClaiming(std::uint32_t width, std::uint32_t height) {
    Bytes jpeg = Grace();
    // Starts after the two bytes of the start marker. The limit of i + 9 keeps the last byte
    // written, i + 8, inside the file.
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
        // 0xC0 starts a baseline frame and 0xC2 a progressive one; both headers have the same
        // layout.
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            // After the two marker bytes come two of length and one of sample precision, so the
            // height is at i + 5. The width follows it, the reverse of this function's parameter
            // order.
            PutBigEndian(jpeg, i + 5, height, 2);
            PutBigEndian(jpeg, i + 7, width, 2);
            return jpeg;
        }
    }
    // ADD_FAILURE marks the test as failed and carries on. The fatal gtest macros return without a
    // value and so cannot be used in a function that returns Bytes.
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

// A real, whole PNG of 20,000 × 16,000 one-bit grey pixels (320 million, above the limit):
// about 40 KB of file, 960 MB once decoded into colour.
Bytes OverLimitPng() {
    constexpr png_uint_32 kWidth = 20000, kHeight = 16000;
    TempDir dir;
    const std::string path = dir.File("big.png");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, kWidth, kHeight, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // One bit per pixel makes a row 20,000 / 8 = 2,500 bytes, and 0x55 alternates the two shades.
    // Every row is the same, which is why 40 MB of rows pack into so small a file.
    Bytes row(kWidth / 8, 0x55);
    for (png_uint_32 y = 0; y < kHeight; ++y) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // The file has to be closed before it is read back, or bytes still in the stream's buffer
    // would be missing.
    std::fclose(file);
    return FileBytes(path);
}

// A PNG written by libpng in a layout OpenCV never writes (a palette, transparency, fewer than
// eight or sixteen bits, interlacing): fruits.jpg at 61 × 47, brought to the layout's range.
struct PngLayout {
    int depth;
    int colour;
    bool interlaced;
    bool transparency;  // a tRNS chunk: per palette entry, or one transparent grey or colour
};

// libpng calls this many times for one picture, each time with the next piece of output, so it
// must append. The pointer it fetches is the one given to png_set_write_fn.
void AppendToBytes(png_structp png, png_bytep data, png_size_t size) {
    auto* bytes = static_cast<Bytes*>(png_get_io_ptr(png));
    bytes->insert(bytes->end(), data, data + size);
}

Bytes LibpngWritten(const PngLayout& layout) {
    cv::Mat source;
    // A width of 61 does not fill whole bytes at one, two or four bits per pixel, so the last byte
    // of such a row is only partly used. Neither side is a multiple of eight, so interlacing also
    // meets incomplete blocks at the edges.
    cv::resize(cv::imread(TestData("fruits.jpg")), source, cv::Size(61, 47));
    const int width = source.cols, height = source.rows;
    const bool palette = layout.colour == PNG_COLOR_TYPE_PALETTE;
    const int samples = palette                                      ? 1
                        : layout.colour == PNG_COLOR_TYPE_GRAY       ? 1
                        : layout.colour == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                        : layout.colour == PNG_COLOR_TYPE_RGB        ? 3
                                                                     : 4;
    const int bytesPerSample = layout.depth == 16 ? 2 : 1;
    // Rows packed by hand for depths below eight: each sample's top bits.
    std::vector<Bytes> rows(height, Bytes(width * samples * bytesPerSample + 8, 0));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const cv::Vec3b bgr = source.at<cv::Vec3b>(y, x);
            const int grey = (bgr[0] + 2 * bgr[1] + bgr[2]) / 4;
            // OpenCV keeps blue first and PNG wants red first, so the channels are swapped here.
            // The fourth value is a made-up alpha that changes from pixel to pixel.
            const int values[4] = {bgr[2], bgr[1], bgr[0], (x * 37 + y * 11) & 0xFF};
            for (int c = 0; c < samples; ++c) {
                // Layouts of one or two samples start with the grey value, and a second sample is
                // the alpha. For a palette picture the same grey value serves as the index into
                // the palette.
                int value = palette || samples <= 2 ? (c == 0 ? grey : values[3]) : values[c];
                if (layout.depth == 16) {
                    // The low byte varies, so that a wrong reduction to 8 bits shows.
                    const int wide = value << 8 | ((x * 13 + c) & 0xFF);
                    // PNG stores sixteen-bit samples high byte first, whatever the machine's own
                    // order.
                    rows[y][2 * (x * samples + c)] = static_cast<unsigned char>(wide >> 8);
                    rows[y][2 * (x * samples + c) + 1] = static_cast<unsigned char>(wide);
                } else if (layout.depth == 8) {
                    rows[y][x * samples + c] = static_cast<unsigned char>(value);
                } else {
                    // Keeps the top bits, which also keeps palette indices in range: at two bits
                    // 200 becomes 3, the highest index. The position below leaves out c, which is
                    // right because PNG allows depths below eight only with one sample per pixel.
                    value >>= 8 - layout.depth;
                    const int bit = x * layout.depth;
                    // The leftmost pixel takes the highest bits. At two bits, pixel 1 starts at
                    // bit 2 and is shifted left by 8 - 2 - 2 = 4. Pixels share a byte, so each is
                    // OR-ed in, and the rows must start as zeros.
                    rows[y][bit / 8] |=
                        static_cast<unsigned char>(value << (8 - layout.depth - bit % 8));
                }
            }
        }
    }
    Bytes bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &bytes, AppendToBytes, nullptr);
    png_set_IHDR(png, info, width, height, layout.depth, layout.colour,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // One entry for each index the depth can express: 16 at four bits, 256 at eight.
    std::vector<png_color> colours(1 << layout.depth);
    std::vector<png_byte> alphas(colours.size());
    if (palette) {
        for (std::size_t i = 0; i < colours.size(); ++i) {
            // Spreads the entries evenly over 0 to 255. At four bits entry 5 has level 5 * 255 /
            // 15 = 85 and the colour 85, 170, 42. Its alpha is 485 cut to a byte, 229, so
            // neighbouring entries differ clearly in transparency.
            const int level = static_cast<int>(i * 255 / (colours.size() - 1));
            colours[i] = {static_cast<png_byte>(level), static_cast<png_byte>(255 - level),
                          static_cast<png_byte>(level / 2)};
            alphas[i] = static_cast<png_byte>(i * 97);
        }
        png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    }
    png_color_16 transparent{};
    // The value is compared with samples at the picture's own depth. At one bit, 1 is the lighter
    // of the two shades; at eight bits it marks only the near-black colour 1, 1, 1.
    transparent.gray = transparent.red = transparent.green = transparent.blue = 1;
    if (layout.transparency)
        png_set_tRNS(png, info, palette ? alphas.data() : nullptr,
                     palette ? static_cast<int>(alphas.size()) : 0,
                     palette ? nullptr : &transparent);
    // Writes the chunks that come before the pixels, so the header, palette and transparency must
    // all be set by now.
    png_write_info(png, info);
    std::vector<png_bytep> pointers;
    for (Bytes& row : rows) pointers.push_back(row.data());
    // Takes the whole picture and makes the interlacing passes itself. Writing row by row would
    // need a loop over the passes for interlaced layouts.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

// The astronaut with an eXIf chunk before its image data that tells viewers to turn it
// (orientation 6).
Bytes TurnedAstronaut() {
    const Bytes png = Astronaut();
    const Bytes exif{'M',  'M',  0x00, 0x2A, 0x00, 0x00, 0x00, 0x08, 0x00, 0x01, 0x01, 0x12, 0x00,
                     0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    // The signature and the header chunk (8 + 4 + 4 + 13 + 4 bytes), then eXIf, then the rest.
    Bytes turned(png.begin(), png.begin() + 33);
    // AppendChunk adds the length, type and checksum, so the array above holds the contents of the
    // block only. The JPEG version further down carries its own marker and length.
    AppendChunk(turned, "eXIf", exif);
    turned.insert(turned.end(), png.begin() + 33, png.end());
    return turned;
}

Bytes Garbage() {
    Bytes bytes(5000);
    // The bytes look random but are the same on every run. The first is 0, which starts neither a
    // JPEG nor a PNG.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 7919 >> 3);
    return bytes;
}

// A JPEG's start of image followed by garbage: passes the format check, fails in libjpeg.
Bytes JpegSignatureThenGarbage() {
    Bytes bytes{0xFF, 0xD8, 0xFF};
    const Bytes rest = Garbage();
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
}

// Grace Hopper's JPEG with an Exif block that tells viewers to turn it (orientation 6), which
// OpenCV does.
Bytes TurnedGrace() {
    Bytes jpeg = Grace();
    const Bytes exif{0xFF, 0xE1, 0x00, 0x22, 'E',  'x',  'i',  'f',  0x00, 0x00, 'M',  'M',
                     0x00, 0x2A, 0x00, 0x00, 0x00, 0x08, 0x00, 0x01, 0x01, 0x12, 0x00, 0x03,
                     0x00, 0x00, 0x00, 0x01, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    // Goes in straight after the two-byte start marker, ahead of the photo's own blocks.
    jpeg.insert(jpeg.begin() + 2, exif.begin(), exif.end());
    return jpeg;
}

// The same block under another name: OpenCV still reads the orientation from it.
Bytes TurnedGraceUnnamed() {
    Bytes jpeg = TurnedGrace();
    // The name is at byte 6, after two bytes each of start marker, block marker and block length.
    // The new name is also four letters, so the length stays correct.
    std::copy_n("Xmp?", 4, jpeg.begin() + 6);
    return jpeg;
}

// A second frame header after the image data, before the end marker: libjpeg stops with an error
// there, which OpenCV ignores once every row is decoded.
Bytes GraceWithASecondFrameAfterTheScan() {
    Bytes jpeg = Grace();
    const Bytes frameMarker{0xFF, 0xC0};
    // Takes the first baseline frame header and expects to find one, so the source photo must not
    // be progressive.
    const auto frame =
        std::search(jpeg.begin(), jpeg.end(), frameMarker.begin(), frameMarker.end());
    // The stored length counts its own two bytes but not the marker, so 2 is added: a stored 17
    // means 19 bytes to copy.
    const std::size_t length = 2 + (std::size_t{frame[2]} << 8 | frame[3]);
    // The header is copied out first, because inserting a vector's own range into itself is not
    // allowed and the insertion may move the storage.
    const Bytes copy(frame, frame + static_cast<std::ptrdiff_t>(length));
    jpeg.insert(jpeg.end() - 2, copy.begin(), copy.end());
    return jpeg;
}

Bytes WithTrailingBytes(Bytes bytes) {
    bytes.insert(bytes.end(), {'t', 'r', 'a', 'i', 'l', 'e', 'r'});
    return bytes;
}

// One row of the case table. The input is held as a function, so large ones such as the 20,000 ×
// 16,000 PNG are built only when their case runs, not while the tests are being registered.
// PrintTo makes gtest show the label in place of the raw object.
struct PhotoCase {
    const char* label;
    friend void PrintTo(const PhotoCase& c, std::ostream* os) { *os << c.label; }
    std::function<Bytes()> bytes;
    bool readable;
};

class ReadPhotoTest : public testing::TestWithParam<PhotoCase> {};

// Each case's bytes are written to a file and read back as a photo. A readable one decodes to
// exactly what OpenCV makes of the same bytes.
TEST_P(ReadPhotoTest, DecodesOnlyWholePhotosWithinTheLimit) {
    const Bytes bytes = GetParam().bytes();
    TempDir dir;
    // The name has no extension, so the format can only be told from the contents.
    const std::string path = dir.File("photo");
    // The stream is a temporary that is destroyed at the end of this statement. That closes the
    // file and puts all bytes in place before ReadPhoto opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    const cv::Mat photo = ReadPhoto(path);
    if (!GetParam().readable) {
        EXPECT_TRUE(photo.empty());
        // Unreadable cases stop here, so OpenCV is never asked to decode inputs such as the
        // oversized header.
        return;
    }
    ASSERT_FALSE(photo.empty());
    EXPECT_EQ(photo.type(), CV_8UC3);
    const cv::Mat expected = cv::imdecode(bytes, cv::IMREAD_COLOR);
    // A fatal check, because cv::norm throws when the sizes differ.
    ASSERT_EQ(photo.size(), expected.size());
    EXPECT_EQ(cv::norm(photo, expected, cv::NORM_INF), 0.0);
}

// The one-pass decoding of stored images gives what DecodePhoto gives, pixel for pixel, and
// refuses what it refuses.
TEST_P(ReadPhotoTest, StoredImageDecodesAsAPhoto) {
    const Bytes bytes = GetParam().bytes();
    const cv::Mat expected = DecodePhoto(bytes);
    const cv::Mat stored = DecodeStoredImage(bytes);
    // Comes first so that the two decoders must agree on refusal too. After it, testing one of
    // them for emptiness is enough.
    ASSERT_EQ(stored.empty(), expected.empty());
    if (expected.empty()) return;
    ASSERT_EQ(stored.size(), expected.size());
    EXPECT_EQ(stored.type(), expected.type());
    EXPECT_EQ(cv::norm(stored, expected, cv::NORM_INF), 0.0);
}

// JpegWithoutItsEndMarker loses only the two bytes of the marker, and PngWithoutItsEndChunk the 12
// bytes of an empty chunk. Both must still be refused, as a file counts as whole only with its
// proper end. Bytes after that end do no harm. JpegClaimingMoreRowsThanItHolds has a plausible
// width of 512 but promises 60,000 rows that its data does not contain.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, ReadPhotoTest,
    testing::Values(
        PhotoCase{"Jpeg", Grace, true},
        PhotoCase{"OtherJpeg", [] { return FileBytes(TestData("messi5.jpg")); }, true},
        PhotoCase{"ProgressiveJpeg", ProgressiveGrace, true},
        PhotoCase{"GreyJpeg", [] { return Encoded(".jpg", cv::Mat(40, 30, CV_8UC1, 77)); }, true},
        PhotoCase{"JpegTurnedByItsExif", TurnedGrace, true},
        PhotoCase{"JpegTurnedByAnUnnamedApp1Block", TurnedGraceUnnamed, true},
        PhotoCase{"StoredFaceJpeg",
                  [] {
                      // The part shares memory with the full photo, so its rows do not follow one
                      // another directly and the encoder has to step by the full photo's row
                      // length.
                      return Encoded(".jpg",
                                     cv::imread(TestData("fruits.jpg"))(cv::Rect(0, 0, 100, 100)));
                  },
                  true},
        PhotoCase{"JpegWithBytesAfterTheEnd", [] { return WithTrailingBytes(Grace()); }, true},
        PhotoCase{"JpegWithASecondFrameAfterTheScan", GraceWithASecondFrameAfterTheScan, true},
        PhotoCase{"JpegWithRestartMarkers",
                  [] {
                      // Restart markers split the compressed data into short stretches, so a
                      // decoder meets marker bytes in the middle of the picture data and must not
                      // take them for its end.
                      return Encoded(".jpg", cv::imread(TestData("grace_hopper.jpg")),
                                     {cv::IMWRITE_JPEG_RST_INTERVAL, 3});
                  },
                  true},
        PhotoCase{"JpegOfOddSize",
                  [] {
                      // Neither 301 nor 199 is a multiple of eight, so the blocks at the right and
                      // bottom edges reach beyond the picture and must be cropped.
                      return Encoded(".jpg",
                                     cv::imread(TestData("messi5.jpg"))(cv::Rect(1, 1, 301, 199)));
                  },
                  true},
        PhotoCase{"Png", Astronaut, true},
        PhotoCase{"GreyPng", [] { return Encoded(".png", cv::Mat(40, 30, CV_8UC1, 77)); }, true},
        PhotoCase{"PngWithAlpha",
                  [] {
                      return LibpngWritten({8, PNG_COLOR_TYPE_RGB_ALPHA, false, false});
                  },
                  true},
        PhotoCase{"SixteenBitPng",
                  [] {
                      return LibpngWritten({16, PNG_COLOR_TYPE_RGB, false, false});
                  },
                  true},
        PhotoCase{"SixteenBitGreyPngWithAlpha",
                  [] {
                      return LibpngWritten({16, PNG_COLOR_TYPE_GRAY_ALPHA, false, false});
                  },
                  true},
        PhotoCase{"InterlacedPng",
                  [] {
                      return LibpngWritten({8, PNG_COLOR_TYPE_RGB, true, false});
                  },
                  true},
        PhotoCase{"PalettePngWithTransparency",
                  [] {
                      return LibpngWritten({8, PNG_COLOR_TYPE_PALETTE, false, true});
                  },
                  true},
        PhotoCase{"FourBitPalettePng",
                  [] {
                      return LibpngWritten({4, PNG_COLOR_TYPE_PALETTE, true, false});
                  },
                  true},
        PhotoCase{"TwoBitGreyPng",
                  [] {
                      return LibpngWritten({2, PNG_COLOR_TYPE_GRAY, false, false});
                  },
                  true},
        PhotoCase{"OneBitGreyPngWithATransparentGrey",
                  [] {
                      // Interlacing at one bit leaves very short rows in the early passes, and the
                      // transparent grey adds a tRNS chunk that must not change the decoded
                      // colours.
                      return LibpngWritten({1, PNG_COLOR_TYPE_GRAY, true, true});
                  },
                  true},
        PhotoCase{"PngWithATransparentColour",
                  [] {
                      return LibpngWritten({8, PNG_COLOR_TYPE_RGB, false, true});
                  },
                  true},
        PhotoCase{"PngTurnedByItsExif", TurnedAstronaut, true},
        PhotoCase{"InterlacedPngCutAtHalf",
                  [] {
                      Bytes png = LibpngWritten({8, PNG_COLOR_TYPE_RGB, true, false});
                      // The early passes of an interlaced PNG already cover the whole area
                      // coarsely. Half a file could therefore pass for a complete but blurred
                      // picture, and it must be refused.
                      png.resize(png.size() / 2);
                      return png;
                  },
                  false},
        PhotoCase{"JpegCutAtTenPercent", Cut(Grace, 0.1), false},
        PhotoCase{"JpegCutAtHalf", Cut(Grace, 0.5), false},
        PhotoCase{"JpegCutAtNinetyPercent", Cut(Grace, 0.9), false},
        PhotoCase{"JpegWithoutItsEndMarker", CutEnd(Grace, 2), false},
        PhotoCase{"ProgressiveJpegCutAtHalf", Cut(ProgressiveGrace, 0.5), false},
        PhotoCase{"ProgressiveJpegCutNearTheEnd", CutEnd(ProgressiveGrace, 100), false},
        PhotoCase{"JpegHeaderOnly", Cut(Grace, 0.01), false},
        PhotoCase{"PngCutAtTenPercent", Cut(Astronaut, 0.1), false},
        PhotoCase{"PngCutAtHalf", Cut(Astronaut, 0.5), false},
        PhotoCase{"PngCutAtNinetyNinePercent", Cut(Astronaut, 0.99), false},
        PhotoCase{"PngWithoutItsEndChunk", CutEnd(Astronaut, 12), false},
        PhotoCase{"PngSignatureOnly",
                  [] {
                      Bytes png = Astronaut();
                      // Eight bytes are exactly the PNG signature, so the format is recognised but
                      // no header follows.
                      png.resize(8);
                      return png;
                  },
                  false},
        PhotoCase{"BombPngHeader", BombPng, false},
        PhotoCase{"JpegClaimingFourBillionPixels", [] { return GraceClaiming(65000, 65000); },
                  false},
        PhotoCase{"JpegClaimingMoreRowsThanItHolds", [] { return GraceClaiming(512, 60000); },
                  false},
        PhotoCase{"RealPngOverTheLimit", OverLimitPng, false}, PhotoCase{"Garbage", Garbage, false},
        PhotoCase{"JpegSignatureThenGarbage", JpegSignatureThenGarbage, false},
        PhotoCase{"Text",
                  [] {
                      const std::string t = "not a picture\n";
                      return Bytes(t.begin(), t.end());
                  },
                  false},
        PhotoCase{"EmptyFile", [] { return Bytes{}; }, false},
        PhotoCase{"OtherFormatBmp",
                  [] { return Encoded(".bmp", cv::imread(TestData("fruits.jpg"))); }, true},
        PhotoCase{"OtherFormatGreyPgm",
                  [] { return Encoded(".pgm", cv::Mat(112, 92, CV_8UC1, 90)); }, true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ReadPhoto, MissingFileFolderOrPipeIsUnreadable) {
    TempDir dir;
    EXPECT_TRUE(ReadPhoto(dir.File("missing.jpg")).empty());
    EXPECT_TRUE(ReadPhoto(dir.Path().string()).empty());
    // Opening a pipe that nobody writes to would wait for ever.
    ASSERT_EQ(mkfifo(dir.File("pipe.jpg").c_str(), 0600), 0);
    EXPECT_TRUE(ReadPhoto(dir.File("pipe.jpg")).empty());
}

// The case table reaches DecodePhoto only as a reference for DecodeStoredImage. This test ties it
// to ReadPhoto as well, for one whole photo and one cut in half.
TEST(DecodePhoto, DecodesBytesAsReadPhotoReadsTheFile) {
    const cv::Mat fromBytes = DecodePhoto(Grace());
    const cv::Mat fromFile = ReadPhoto(TestData("grace_hopper.jpg"));
    ASSERT_FALSE(fromBytes.empty());
    EXPECT_EQ(cv::norm(fromBytes, fromFile, cv::NORM_INF), 0.0);
    EXPECT_TRUE(DecodePhoto(Cut(Grace, 0.5)()).empty());
}

}  // namespace

namespace {

struct EncodeCase {
    const char* label;
    friend void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.label; }
    std::function<cv::Mat()> image;
};

// The expected bytes come from OpenCV at its default settings, so EncodeImage has to match those
// defaults as well as the pixels. Comparing bytes is stricter than comparing decoded pictures,
// which could agree although the files differ.
class EncodeImageTest : public testing::TestWithParam<EncodeCase> {};

// The stored images' JPEG files are byte for byte what OpenCV writes, whether written by the
// program's own encoder or through the codecs module.
TEST_P(EncodeImageTest, JpegBytesAreOpenCvs) {
    const cv::Mat image = GetParam().image();
    Bytes bytes;
    ASSERT_TRUE(EncodeImage(".jpg", image, bytes));
    EXPECT_EQ(bytes, Encoded(".jpg", image));
}

// The cut-out cases have rows that are not contiguous in memory, and OnePixel is far smaller than
// one JPEG block. ColourWithAlpha has a fourth channel, which JPEG cannot store.
INSTANTIATE_TEST_SUITE_P(
    Pictures, EncodeImageTest,
    testing::Values(
        EncodeCase{"ColourPhoto", [] { return cv::imread(TestData("grace_hopper.jpg")); }},
        EncodeCase{"OddSizedPartOfAPhoto",
                   [] { return cv::imread(TestData("messi5.jpg"))(cv::Rect(3, 5, 301, 199)); }},
        EncodeCase{"GreyFace",
                   [] {
                       return cv::imread(TestData("fruits.jpg"),
                                         cv::IMREAD_GRAYSCALE)(cv::Rect(10, 10, 100, 100));
                   }},
        EncodeCase{"OnePixel", [] { return cv::Mat(1, 1, CV_8UC3, cv::Scalar(10, 200, 30)); }},
        EncodeCase{"ColourWithAlpha",
                   [] {
                       cv::Mat bgra;
                       cv::cvtColor(cv::imread(TestData("fruits.jpg")), bgra, cv::COLOR_BGR2BGRA);
                       return bgra;
                   }}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(EncodeImage, EmptyImageIsNotEncoded) {
    // Starts with bytes in the vector, so the last check proves that a failed call clears old
    // contents and leaves nothing that could be taken for an encoded image.
    Bytes bytes{1, 2, 3};
    EXPECT_FALSE(EncodeImage(".jpg", cv::Mat(), bytes));
    EXPECT_TRUE(bytes.empty());
}

}  // namespace
