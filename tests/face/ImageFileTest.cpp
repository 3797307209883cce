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

#include "common/TempDir.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes FileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

Bytes Encoded(const std::string& extension, const cv::Mat& image, std::vector<int> params = {}) {
    Bytes bytes;
    cv::imencode(extension, image, bytes, params);
    return bytes;
}

Bytes Grace() { return FileBytes(TestData("grace_hopper.jpg")); }
Bytes Astronaut() { return FileBytes(TestData("astronaut.png")); }
Bytes ProgressiveGrace() {
    return Encoded(".jpg", cv::imread(TestData("grace_hopper.jpg")),
                   {cv::IMWRITE_JPEG_PROGRESSIVE, 1});
}

// The first `fraction` of the bytes, as a download or copy cut short leaves them.
std::function<Bytes()> Cut(Bytes (*source)(), double fraction) {
    return [=] {
        Bytes bytes = source();
        bytes.resize(static_cast<std::size_t>(bytes.size() * fraction));
        return bytes;
    };
}

// All but the last `count` bytes.
std::function<Bytes()> CutEnd(Bytes (*source)(), std::size_t count) {
    return [=] {
        Bytes bytes = source();
        bytes.resize(bytes.size() - count);
        return bytes;
    };
}

void PutBigEndian(Bytes& bytes, std::size_t at, std::uint32_t value, int width) {
    for (int k = 0; k < width; ++k) bytes[at + k] = (value >> (8 * (width - 1 - k))) & 0xFF;
}

void AppendChunk(Bytes& png, const char* type, const Bytes& data) {
    Bytes chunk(8);
    PutBigEndian(chunk, 0, static_cast<std::uint32_t>(data.size()), 4);
    std::copy(type, type + 4, chunk.begin() + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    const uLong crc = crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4));
    chunk.resize(chunk.size() + 4);
    PutBigEndian(chunk, chunk.size() - 4, static_cast<std::uint32_t>(crc), 4);
    png.insert(png.end(), chunk.begin(), chunk.end());
}

// A PNG of under 70 bytes whose header claims 100,000 × 100,000 colour pixels, with a few bytes of
// compressed rows: the decompression bomb that made OpenCV throw.
Bytes BombPng() {
    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header(13);
    PutBigEndian(header, 0, 100000, 4);
    PutBigEndian(header, 4, 100000, 4);
    header[8] = 8;  // bits per sample
    header[9] = 2;  // colour
    AppendChunk(png, "IHDR", header);
    Bytes rows(64, 0);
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
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            PutBigEndian(jpeg, i + 5, height, 2);
            PutBigEndian(jpeg, i + 7, width, 2);
            return jpeg;
        }
    }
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
    Bytes row(kWidth / 8, 0x55);
    for (png_uint_32 y = 0; y < kHeight; ++y) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return FileBytes(path);
}

Bytes Garbage() {
    Bytes bytes(5000);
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
    jpeg.insert(jpeg.begin() + 2, exif.begin(), exif.end());
    return jpeg;
}

// The same block under another name: OpenCV still reads the orientation from it.
Bytes TurnedGraceUnnamed() {
    Bytes jpeg = TurnedGrace();
    std::copy_n("Xmp?", 4, jpeg.begin() + 6);
    return jpeg;
}

// A second frame header after the image data, before the end marker: libjpeg stops with an error
// there, which OpenCV ignores once every row is decoded.
Bytes GraceWithASecondFrameAfterTheScan() {
    Bytes jpeg = Grace();
    const Bytes frameMarker{0xFF, 0xC0};
    const auto frame =
        std::search(jpeg.begin(), jpeg.end(), frameMarker.begin(), frameMarker.end());
    const std::size_t length = 2 + (std::size_t{frame[2]} << 8 | frame[3]);
    const Bytes copy(frame, frame + static_cast<std::ptrdiff_t>(length));
    jpeg.insert(jpeg.end() - 2, copy.begin(), copy.end());
    return jpeg;
}

Bytes WithTrailingBytes(Bytes bytes) {
    bytes.insert(bytes.end(), {'t', 'r', 'a', 'i', 'l', 'e', 'r'});
    return bytes;
}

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
    const std::string path = dir.File("photo");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    const cv::Mat photo = ReadPhoto(path);
    if (!GetParam().readable) {
        EXPECT_TRUE(photo.empty());
        return;
    }
    ASSERT_FALSE(photo.empty());
    EXPECT_EQ(photo.type(), CV_8UC3);
    const cv::Mat expected = cv::imdecode(bytes, cv::IMREAD_COLOR);
    ASSERT_EQ(photo.size(), expected.size());
    EXPECT_EQ(cv::norm(photo, expected, cv::NORM_INF), 0.0);
}

// The one-pass decoding of stored images gives what DecodePhoto gives, pixel for pixel, and
// refuses what it refuses.
TEST_P(ReadPhotoTest, StoredImageDecodesAsAPhoto) {
    const Bytes bytes = GetParam().bytes();
    const cv::Mat expected = DecodePhoto(bytes);
    const cv::Mat stored = DecodeStoredImage(bytes);
    ASSERT_EQ(stored.empty(), expected.empty());
    if (expected.empty()) return;
    ASSERT_EQ(stored.size(), expected.size());
    EXPECT_EQ(stored.type(), expected.type());
    EXPECT_EQ(cv::norm(stored, expected, cv::NORM_INF), 0.0);
}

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
                      return Encoded(".jpg",
                                     cv::imread(TestData("fruits.jpg"))(cv::Rect(0, 0, 100, 100)));
                  },
                  true},
        PhotoCase{"JpegWithBytesAfterTheEnd", [] { return WithTrailingBytes(Grace()); }, true},
        PhotoCase{"JpegWithASecondFrameAfterTheScan", GraceWithASecondFrameAfterTheScan, true},
        PhotoCase{"JpegWithRestartMarkers",
                  [] {
                      return Encoded(".jpg", cv::imread(TestData("grace_hopper.jpg")),
                                     {cv::IMWRITE_JPEG_RST_INTERVAL, 3});
                  },
                  true},
        PhotoCase{"JpegOfOddSize",
                  [] {
                      return Encoded(".jpg",
                                     cv::imread(TestData("messi5.jpg"))(cv::Rect(1, 1, 301, 199)));
                  },
                  true},
        PhotoCase{"Png", Astronaut, true},
        PhotoCase{"GreyPng", [] { return Encoded(".png", cv::Mat(40, 30, CV_8UC1, 77)); }, true},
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

TEST(DecodePhoto, DecodesBytesAsReadPhotoReadsTheFile) {
    const cv::Mat fromBytes = DecodePhoto(Grace());
    const cv::Mat fromFile = ReadPhoto(TestData("grace_hopper.jpg"));
    ASSERT_FALSE(fromBytes.empty());
    EXPECT_EQ(cv::norm(fromBytes, fromFile, cv::NORM_INF), 0.0);
    EXPECT_TRUE(DecodePhoto(Cut(Grace, 0.5)()).empty());
}

}  // namespace
