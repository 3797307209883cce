/*
 * Checks the bitmaps, icon and strings that the program loads by resource number. A table of
 * bitmaps drives one parameterised test of size, pixel format and colours; the plain tests cover
 * colour mapping, the icon and the strings, along with numbers that must give a null image, a null
 * icon or an empty string. The last icon test reads the .ico file's own bytes instead of going
 * through the loader.
 */
#include <gtest/gtest.h>

#include <set>

#include <QFile>
#include <QtEndian>

#include "platform/Resources.h"

namespace {

struct BitmapCase {
    const char* name;
    unsigned id;
    int width;
    int height;
    // True when magenta occurs anywhere in the picture; the top left pixel must then be magenta
    // too.
    bool transparent;
};

// gtest finds this by argument-dependent lookup and prints the case's name in a failure instead of
// the struct's raw bytes.
void PrintTo(const BitmapCase& c, std::ostream* os) { *os << c.name; }

// QImage::pixel looks an indexed pixel up in the colour table, so the comparison is with a colour
// and not with a palette index.
bool HasMagenta(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == qRgb(255, 0, 255)) return true;
    return false;
}

class BitmapResource : public testing::TestWithParam<BitmapCase> {};

TEST_P(BitmapResource, LoadsAtStatedSizeWithEightBitsAndMagentaBackground) {
    const BitmapCase& c = GetParam();
    const QImage bitmap = LoadBitmapResource(c.id);
    ASSERT_FALSE(bitmap.isNull());
    EXPECT_EQ(bitmap.size(), QSize(c.width, c.height));
    EXPECT_EQ(bitmap.format(), QImage::Format_Indexed8);
    EXPECT_EQ(HasMagenta(bitmap), c.transparent);
    if (c.transparent) {
        EXPECT_EQ(bitmap.pixel(0, 0), qRgb(255, 0, 255)) << "background corner";
    }
    std::set<QRgb> colours;
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x) colours.insert(bitmap.pixel(x, y));
    // Strictly more than 3, so four distinct colours are the fewest that pass.
    EXPECT_GT(colours.size(), 3u) << "a picture, not a blank";
}

// The lambda turns each name into the test's suffix, so names must be unique and hold only
// letters, digits and underscores. Floppy149 is the one entry in which magenta must be absent.
INSTANTIATE_TEST_SUITE_P(Program, BitmapResource,
                         testing::Values(BitmapCase{"OpenFolder147", 147, 18, 15, true},
                                         BitmapCase{"Floppy149", 149, 25, 25, false},
                                         BitmapCase{"Train156", 156, 28, 26, true},
                                         BitmapCase{"Recognize162", 162, 35, 26, true},
                                         BitmapCase{"Exit163", 163, 26, 26, true},
                                         BitmapCase{"BlueTriangle167", 167, 32, 32, true},
                                         BitmapCase{"GreenTriangle168", 168, 32, 32, true},
                                         BitmapCase{"GreenBall169", 169, 32, 32, true},
                                         BitmapCase{"BlueBall170", 170, 32, 32, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BitmapResource, UnknownNumberGivesNullImage) {
    EXPECT_TRUE(LoadBitmapResource(9999).isNull());
    EXPECT_TRUE(LoadBitmapResource(0).isNull());
}

TEST(MappedBitmap, ReplacesExactlyTheMappedColour) {
    const QImage original = LoadBitmapResource(167).convertToFormat(QImage::Format_RGB32);
    const QImage mapped = CreateMappedBitmap(167, {{RGB(255, 0, 255), RGB(255, 255, 255)}});
    ASSERT_EQ(mapped.size(), original.size());
    for (int y = 0; y < original.height(); ++y) {
        for (int x = 0; x < original.width(); ++x) {
            const QRgb was = original.pixel(x, y);
            ASSERT_EQ(mapped.pixel(x, y), was == qRgb(255, 0, 255) ? qRgb(255, 255, 255) : was)
                << "at (" << x << ", " << y << ")";
        }
    }
    EXPECT_TRUE(CreateMappedBitmap(9999, {}).isNull());
}

TEST(IconResource, ApplicationIconHasEverySize) {
    const QIcon icon = LoadIconResource(128);
    ASSERT_FALSE(icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    for (int size : {16, 24, 32, 48}) EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
    EXPECT_TRUE(LoadIconResource(1).isNull());

    // Of the two depths the 32-bit image is shown: its edges are partly transparent, where the
    // 8-bit image's mask knows only in or out.
    const QImage shown = icon.pixmap(48, 48).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(shown.size(), QSize(48, 48));
    int partial = 0;
    // Alpha 0 and alpha 255 both leave remainder 0, so only 1 to 254 count: 128 adds one to the
    // sum, a clear or a solid pixel adds nothing.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) partial += qAlpha(shown.pixel(x, y)) % 255 != 0;
    EXPECT_GT(partial, 0);
    EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0);
}

// The icon file's directory: each size at 8 and at 32 bits per pixel.
TEST(IconResource, FileHoldsEachSizeAtEightAndThirtyTwoBits) {
    QFile file(QStringLiteral(ORVANTA_RES_DIR "/icons/128.ico"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    ASSERT_GE(data.size(), 6);
    auto u16 = [&](int at) { return qFromLittleEndian<quint16>(data.constData() + at); };
    const int count = u16(4);
    // The header takes 6 bytes, with the count at offset 4, and each entry 16 more: 8 entries need
    // 6 + 128 = 134 bytes. The loop below indexes the data on the strength of this check.
    ASSERT_GE(data.size(), 6 + 16 * count);
    std::set<std::pair<int, int>> entries;
    for (int i = 0; i < count; ++i) {
        const int at = 6 + 16 * i;
        // The width is one byte, cast because plain char may be signed. Entry 1 starts at 22, so
        // its depth is read at 28.
        entries.emplace(static_cast<unsigned char>(data[at]), u16(at + 6));
    }
    std::set<std::pair<int, int>> expected;
    for (int size : {16, 24, 32, 48})
        for (int bits : {8, 32}) expected.emplace(size, bits);
    EXPECT_EQ(entries, expected);
}

TEST(StringResource, AboutEntryAndMissingNumber) {
    EXPECT_EQ(LoadStringResource(101), "&About Orvanta...");
    EXPECT_EQ(LoadStringResource(102), "");
}

}  // namespace
