/*
 * Pins down the text form of binary data, first through the plain encode and decode functions,
 * then through DbBlobCodec, which holds one buffer and switches it between raw bytes and text on
 * demand. The Encode and Decode helpers wrap the functions in vectors so that results can be
 * compared as values. Later tests cover buffer sizes, failures, round trips of random bytes and a
 * trip through a real SQL statement.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "db/DbBlobCodec.h"
#include "db/DbBlobEncoding.h"
#include "db/DbTestSupport.h"
#include "db/DbTextBuffer.h"

namespace {

using Bytes = std::vector<unsigned char>;

const std::string kCannotDecode = "DBLAYER_ERROR[1000]: Cannot decode binary";
const std::string kCannotAllocate = "DBLAYER_ERROR[1000]: Cannot allocate memory";

Bytes Encode(const Bytes& raw) {
    // Room for the offset byte, the escapes and the terminator, by the same formula that
    // ReserveRaw is tested for below. The 0xAA fill makes a missing terminator show up, as fresh
    // zeros would hide it.
    Bytes out(raw.size() * 257 / 254 + 3, 0xAA);
    const int length = EncodeBinaryAsText(raw.data(), static_cast<int>(raw.size()), out.data());
    EXPECT_EQ(out.at(length), 0) << "terminator after the counted bytes";
    out.resize(length);
    return out;
}

// Decodes in place, which works because the output never overtakes the input: the offset byte is
// read first and yields nothing. A failure comes back as DE AD, which equals none of the raw
// values expected here.
Bytes Decode(Bytes text) {
    text.push_back(0);
    const int length = DecodeTextToBinary(text.data(), text.data());
    if (length < 0) return Bytes{0xDE, 0xAD};
    text.resize(length);
    return text;
}

Bytes AllByteValues() {
    Bytes all(256);
    for (int b = 0; b < 256; ++b) all[b] = static_cast<unsigned char>(b);
    return all;
}

struct EncodingCase {
    const char* label;
    // gtest finds this by argument-dependent lookup and prints the label instead of dumping the
    // bytes of the case.
    friend void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.label; }
    Bytes raw;
    Bytes encoded;
};

class DbBlobEncoding : public ::testing::TestWithParam<EncodingCase> {};

// Both directions are compared with fixed bytes, since a round trip alone would still pass if
// encoder and decoder changed the format together.
TEST_P(DbBlobEncoding, WritesTheExactBytesAndDecodesBack) {
    EXPECT_EQ(Encode(GetParam().raw), GetParam().encoded);
    EXPECT_EQ(Decode(GetParam().encoded), GetParam().raw);
}

// The text is an offset followed by each byte minus that offset, modulo 256; results 0, 1 and 39
// need an escape. For 00 01 27, offset 1 would cost one escape, while offset 2 gives FE FF 25 with
// none. For 01 02 28 03, offsets 1, 2 and 3 cost three, two and one escapes, so 4 is taken. Empty
// data becomes a lone x.
INSTANTIATE_TEST_SUITE_P(
    Examples, DbBlobEncoding,
    ::testing::Values(
        EncodingCase{"nothing", {}, {'x'}},
        EncodingCase{"zeroOneQuote", {0x00, 0x01, 0x27}, {0x02, 0xFE, 0xFF, 0x25}},
        EncodingCase{"abc", {'a', 'b', 'c'}, {0x01, 0x60, 0x61, 0x62}},
        EncodingCase{"firstFreeOffset", {0x01, 0x02, 0x28, 0x03}, {0x04, 0xFD, 0xFE, 0x24, 0xFF}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(DbBlobEncodingAll, AllByteValuesTakeOffsetOneAndThreeEscapes) {
    const Bytes encoded = Encode(AllByteValues());
    // One offset byte, 256 data bytes and one extra byte for each of the three escapes make 260.
    ASSERT_EQ(encoded.size(), 260u);
    // Every offset costs three escapes, so the first candidate wins: bytes 1, 2 and 40 are
    // escaped, byte 0 becomes 255.
    EXPECT_EQ(Bytes(encoded.begin(), encoded.begin() + 6), (Bytes{1, 0xFF, 1, 1, 1, 2}));
    // From byte 3 to byte 39, byte b stands at index b + 3, so index 42 holds 39 - 1 = 38. Byte 40
    // would become a quote and is written as 1 3; byte 41 follows as 40.
    EXPECT_EQ(Bytes(encoded.begin() + 42, encoded.begin() + 46), (Bytes{38, 1, 3, 40}));
    for (unsigned char c : encoded) {
        EXPECT_NE(c, 0);
        EXPECT_NE(c, 39);
    }
    EXPECT_EQ(Decode(encoded), AllByteValues());
}

struct DecodeCase {
    const char* label;
    friend void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.label; }
    const char* text;
    int result;
};

class DbBlobDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DbBlobDecoding, GivesTheCountOrMinusOne) {
    // As long as the text with its terminator, which is enough because decoding never yields more
    // bytes than it reads.
    Bytes area(std::strlen(GetParam().text) + 1, 0);
    EXPECT_EQ(
        DecodeTextToBinary(reinterpret_cast<const unsigned char*>(GetParam().text), area.data()),
        GetParam().result);
}

// An escape must be followed by 1, 2 or 3, standing for 0, 1 and 39 before the offset is added; a
// 4 or the end of the text gives -1. So threeEscapes decodes to the bytes 5, 6 and 44. The
// literals are split because a and b are hex digits and would otherwise be read as part of \x05.
INSTANTIATE_TEST_SUITE_P(Texts, DbBlobDecoding,
                         ::testing::Values(DecodeCase{"x", "x", 0}, DecodeCase{"empty", "", 0},
                                           DecodeCase{"escapeThenFour",
                                                      "\x05"
                                                      "ab\x01\x04",
                                                      -1},
                                           DecodeCase{"escapeAtEnd",
                                                      "\x05"
                                                      "ab\x01",
                                                      -1},
                                           DecodeCase{"plainBytes",
                                                      "\x05"
                                                      "abc",
                                                      3},
                                           DecodeCase{"threeEscapes",
                                                      "\x05\x01\x01\x01\x02\x01\x03", 3}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(DbBlobCodec, ReserveRawSizesForTheEncoding) {
    DbBlobCodec codec;
    codec.ReserveRaw(1000);
    // 1000 * 257 / 254 is 1011 in integer arithmetic, plus 3. For 0 only the 3 remains, which
    // holds the x and its terminator.
    EXPECT_EQ(codec.Capacity(), 1014);
    codec.ReserveRaw(0);
    EXPECT_EQ(codec.Capacity(), 3);
    EXPECT_STREQ(codec.EncodedText(), "x");
    EXPECT_EQ(codec.RawLength(), 0);
}

TEST(DbBlobCodec, LargeReserveIsNotCutShortByIntOverflow) {
    // 20,000,000 * 257 does not fit into 32 bits.
    DbBlobCodec codec;
    unsigned char* raw = codec.ReserveRaw(20'000'000);
    EXPECT_EQ(codec.Capacity(), 20'236'223);
    // Filling the whole reservation also shows that the block is really that large. With offset 1
    // each quote becomes 0x26 and needs no escape, so the text is just one byte longer than the
    // data.
    std::memset(raw, 0x27, 20'000'000);
    EXPECT_EQ(std::strlen(codec.EncodedText()), 20'000'001u);
    EXPECT_EQ(codec.RawLength(), 20'000'000);
}

TEST(DbBlobCodec, ImpossibleSizesRaiseCannotAllocate) {
    DbBlobCodec codec;
    EXPECT_TRUE(RaisesDb([&] { codec.ReserveRaw(-1); }, DBLAYER_ERROR, kCannotAllocate));
    // INT_MAX is a valid length in itself, but its encoding would need about 2.17 billion bytes,
    // which is past INT_MAX.
    EXPECT_TRUE(RaisesDb([&] { codec.ReserveRaw(INT_MAX); }, DBLAYER_ERROR, kCannotAllocate));
    EXPECT_EQ(codec.Capacity(), 0);
    EXPECT_EQ(codec.RawBytes(), nullptr) << "no buffer is left behind";
}

TEST(DbBlobCodec, BadEscapeRaisesCannotDecodeEveryTime) {
    DbBlobCodec codec;
    codec.SetEncodedText(
        "\x05"
        "ab\x01\x04");
    EXPECT_TRUE(RaisesDb([&] { codec.RawBytes(); }, DBLAYER_ERROR, kCannotDecode));
    // Asks again through the other accessor: the first failure must not leave the buffer marked as
    // decoded, or a length would be given for broken data.
    EXPECT_TRUE(RaisesDb([&] { codec.RawLength(); }, DBLAYER_ERROR, kCannotDecode));
}

TEST(DbBlobCodec, SwitchesFormsInPlace) {
    DbBlobCodec codec;
    codec.SetRawBytes(reinterpret_cast<const unsigned char*>("abc"), 3);
    EXPECT_STREQ(codec.EncodedText(), "\x01\x60\x61\x62");
    // 3 * 257 / 254 + 3 = 6, enough for the four bytes of text and the terminator.
    EXPECT_EQ(codec.Capacity(), 6) << "encoded in the block that held the raw bytes";
    EXPECT_EQ(codec.RawLength(), 3);
    EXPECT_EQ(std::memcmp(codec.RawBytes(), "abc", 3), 0);
    codec.Release();
    EXPECT_EQ(codec.RawBytes(), nullptr);
    EXPECT_EQ(codec.RawLength(), 0);
}

TEST(DbBlobCodec, ReencodingAGivenTextThatIsShorterThanItsEncodingGrowsTheBuffer) {
    // A literal quote decodes fine but is escaped when encoded again: here 256 bytes of raw data
    // come from a 259-byte text and need 260.
    Bytes given = {0x00};
    // Writes each value once, escaping 0 and 1 but leaving 39 as a literal quote. With the offset
    // byte that is 1 + 2 * 2 + 254 = 259 bytes.
    for (int x = 0; x < 256; ++x) {
        if (x == 0 || x == 1) {
            given.push_back(1);
            given.push_back(static_cast<unsigned char>(x + 1));
        } else {
            given.push_back(static_cast<unsigned char>(x));
        }
    }
    given[0] = 0x05;
    given.push_back(0);
    DbBlobCodec codec;
    codec.SetEncodedText(reinterpret_cast<const char*>(given.data()));
    ASSERT_EQ(codec.RawLength(), 256);
    // Copied out because EncodedText reuses or replaces the buffer, after which the old pointer no
    // longer leads to the raw bytes.
    const Bytes raw(codec.RawBytes(), codec.RawBytes() + 256);
    const char* text = codec.EncodedText();
    // The decoded data holds each byte value once, so offset 1 with three escapes applies again.
    ASSERT_EQ(std::strlen(text), 260u);
    EXPECT_GE(codec.Capacity(), 261) << "the text and its terminator lie inside the buffer";
    EXPECT_EQ(std::strchr(text, '\''), nullptr);
    EXPECT_EQ(codec.RawLength(), 256);
    EXPECT_EQ(Bytes(codec.RawBytes(), codec.RawBytes() + 256), raw);
}

struct RoundTripCase {
    const char* label;
    friend void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.label; }
    int length;
    Bytes alphabet;  // empty: every byte value
};

class DbBlobRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(DbBlobRoundTrip, RandomBytesSurviveTheTextForm) {
    // Seeded from the length, so a case gets the same bytes in each run and a failure can be
    // repeated.
    std::mt19937 random(static_cast<unsigned>(GetParam().length) * 7919u);
    const Bytes& alphabet = GetParam().alphabet;
    Bytes raw(GetParam().length);
    for (auto& b : raw) {
        b = alphabet.empty() ? static_cast<unsigned char>(random())
                             : alphabet[random() % alphabet.size()];
    }
    DbBlobCodec writer;
    writer.SetRawBytes(raw.data(), static_cast<int>(raw.size()));
    const std::string text = writer.EncodedText();
    EXPECT_EQ(text.find('\''), std::string::npos);
    EXPECT_LE(static_cast<int>(text.size()) + 1, writer.Capacity());

    // A second codec sees nothing but the text, so it cannot pass by still holding the raw bytes.
    // The writer is then asked to decode its own text as well.
    DbBlobCodec reader;
    reader.SetEncodedText(text.c_str());
    ASSERT_EQ(reader.RawLength(), GetParam().length);
    EXPECT_EQ(Bytes(reader.RawBytes(), reader.RawBytes() + raw.size()), raw);
    EXPECT_EQ(writer.RawLength(), GetParam().length);
    EXPECT_EQ(Bytes(writer.RawBytes(), writer.RawBytes() + raw.size()), raw);
}

// In onlyEscapedValues, offset 1 would escape 1, 2 and 40, and offset 2 would escape 2 and 41,
// while offset 3 escapes nothing, so the search has to go past the first candidates.
INSTANTIATE_TEST_SUITE_P(
    Sizes, DbBlobRoundTrip,
    ::testing::Values(RoundTripCase{"one", 1, {}}, RoundTripCase{"short", 253, {}},
                      RoundTripCase{"kilobyte", 1000, {}}, RoundTripCase{"large", 100'000, {}},
                      RoundTripCase{"onlyEscapedValues", 5000, {0, 1, 39, 40, 2, 41, 255}},
                      RoundTripCase{"singleValue", 777, {39}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(DbFileTest, EncodedTextStandsBetweenQuotesInSql) {
    DbBlobCodec codec;
    // The vector is a temporary that is gone after this statement, so the test relies on
    // SetRawBytes taking a copy.
    codec.SetRawBytes(AllByteValues().data(), 256);
    DbTextBuffer sql;
    db.RunStatement("create table photo (data text);");
    // A plain %s inserts the text as it stands, so a quote inside it would end the SQL literal
    // early.
    db.RunStatement(sql.Format("insert into photo values ('%s');", codec.EncodedText()));
    DbCursor row = db.RunQuery("select data from photo;");
    DbBlobCodec back;
    back.SetEncodedText(row.TextValue(0, ""));
    ASSERT_EQ(back.RawLength(), 256);
    EXPECT_EQ(Bytes(back.RawBytes(), back.RawBytes() + 256), AllByteValues());
}

}  // namespace
