/*
 * Runs a table of byte strings through IsUtf8, ShownText and JsonString and compares the answers
 * with those written in the table. A TextCase is one row, which the parameterized fixture hands to
 * the single test body. The two outputs treat trouble differently: ShownText spells out control
 * characters and broken bytes as backslash escapes, while the JSON text keeps the controls and
 * carries replacement characters for broken bytes.
 */
#include "cli/ShownText.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/JsonText.h"

namespace {

struct TextCase {
    // Becomes part of the test's name through the lambda at the end, so gtest needs it unique and
    // free of spaces and punctuation.
    const char* name;
    // Not a char pointer, because a text may hold a NUL: EscapeAndNul passes the length 6 so that
    // its last byte is kept.
    std::string text;
    bool utf8;
    std::string shown;  // as ShownText gives it
    std::string json;   // the text JsonString carries, as parsed back
};

// gtest finds this by argument-dependent lookup and prints the case's name in a failure.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class ShownTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(ShownTextTest, ChecksEscapesAndCarriesInJson) {
    const TextCase& c = GetParam();
    EXPECT_EQ(IsUtf8(c.text), c.utf8);
    EXPECT_EQ(ShownText(c.text), c.shown);
    // Comparing after a parse leaves open how JsonString writes its escapes; the parser throws on
    // bytes that are not UTF-8, so one let through fails the test as well.
    EXPECT_EQ(nlohmann::json::parse(JsonString(c.text)).get<std::string>(), c.json);
}

// U+FFFD as UTF-8. A sequence that is valid until it is cut counts once, so E2 82 gives one; in ED
// A0 80 the second byte cannot follow the first, so it gives three.
const std::string kReplacement = "\xef\xbf\xbd";

// The edges of each UTF-8 length, the forms that are not UTF-8 just beyond them, and the controls.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShownTextTest,
    testing::Values(
        TextCase{"Empty", "", true, "", ""},
        TextCase{"Printable", "Grace \\ \"Hopper\"", true, "Grace \\ \"Hopper\"",
                 "Grace \\ \"Hopper\""},
        TextCase{"LastAscii", "~", true, "~", "~"},
        TextCase{"FirstTwoBytes", "\xc2\xa0", true, "\xc2\xa0", "\xc2\xa0"},
        TextCase{"LastTwoBytes", "\xdf\xbf", true, "\xdf\xbf", "\xdf\xbf"},
        TextCase{"FirstThreeBytes", "\xe0\xa0\x80", true, "\xe0\xa0\x80", "\xe0\xa0\x80"},
        TextCase{"BeforeSurrogates", "\xed\x9f\xbf", true, "\xed\x9f\xbf", "\xed\x9f\xbf"},
        TextCase{"AfterSurrogates", "\xee\x80\x80", true, "\xee\x80\x80", "\xee\x80\x80"},
        TextCase{"LastThreeBytes", "\xef\xbf\xbf", true, "\xef\xbf\xbf", "\xef\xbf\xbf"},
        TextCase{"FirstFourBytes", "\xf0\x90\x80\x80", true, "\xf0\x90\x80\x80",
                 "\xf0\x90\x80\x80"},
        TextCase{"LastCodePoint", "\xf4\x8f\xbf\xbf", true, "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
        TextCase{"Latin1", "Jos\xe9", false, "Jos\\xe9", "Jos" + kReplacement},
        TextCase{"StrayContinuation", "\x80", false, "\\x80", kReplacement},
        TextCase{"OverlongTwoBytes", "\xc1\xbf", false, "\\xc1\\xbf", kReplacement + kReplacement},
        TextCase{"OverlongThreeBytes", "\xe0\x9f\xbf", false, "\\xe0\\x9f\\xbf",
                 kReplacement + kReplacement + kReplacement},
        TextCase{"Surrogate", "\xed\xa0\x80", false, "\\xed\\xa0\\x80",
                 kReplacement + kReplacement + kReplacement},
        TextCase{"BeyondLastCodePoint", "\xf4\x90\x80\x80", false, "\\xf4\\x90\\x80\\x80",
                 kReplacement + kReplacement + kReplacement + kReplacement},
        TextCase{"NoLeadByte", "\xf5\x80", false, "\\xf5\\x80", kReplacement + kReplacement},
        TextCase{"CutAtTheEnd", "ab\xe2\x82", false, "ab\\xe2\\x82", "ab" + kReplacement},
        TextCase{"CutBeforeAscii", "\xf0\x9f\x98z", false, "\\xf0\\x9f\\x98z", kReplacement + "z"},
        TextCase{"LineBreaksAndTab", "a\nb\r\tc", true, "a\\nb\\r\\tc", "a\nb\r\tc"},
        TextCase{"EscapeAndNul", std::string("\x1b[31m\0", 6), true, "\\x1b[31m\\x00",
                 std::string("\x1b[31m\0", 6)},
        TextCase{"Delete", "\x7f", true, "\\x7f", "\x7f"},
        TextCase{"FirstAndLastC1", "\xc2\x80\xc2\x9f", true, "\\u0080\\u009f", "\xc2\x80\xc2\x9f"},
        TextCase{"AfterC1", "\xc2\xa0", true, "\xc2\xa0", "\xc2\xa0"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
