#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "db/DbTestSupport.h"
#include "db/DbTextBuffer.h"

namespace {

struct FormatCase {
    const char* label;
    friend void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.label; }
    std::function<const char*(DbTextBuffer&)> format;
    const char* text;
};

class DbTextBufferFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(DbTextBufferFormat, UsesSqlitesFormatter) {
    DbTextBuffer buffer;
    EXPECT_STREQ(GetParam().format(buffer), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Conversions, DbTextBufferFormat,
    ::testing::Values(
        FormatCase{"quotedName", [](DbTextBuffer& b) { return b.Format("name=%Q", "it's"); },
                   "name='it''s'"},
        FormatCase{"nullQuotedIsNull", [](DbTextBuffer& b) { return b.Format("%Q", nullptr); },
                   "NULL"},
        FormatCase{"escapedOnly", [](DbTextBuffer& b) { return b.Format("'%q'", "a'b"); },
                   "'a''b'"},
        FormatCase{"plainString", [](DbTextBuffer& b) { return b.Format("%s", "a'b"); }, "a'b"},
        FormatCase{"realWithSixDigits",
                   [](DbTextBuffer& b) { return b.Format("%f,%d", 0.1234567, 42); },
                   "0.123457,42"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(DbTextBuffer, EachFormatReplacesTheLastText) {
    DbTextBuffer buffer;
    buffer.Format("first %d", 1);
    EXPECT_STREQ(buffer.Format("second %s", "text"), "second text");
    buffer.Release();
    buffer.Release();
    EXPECT_STREQ(buffer.Format("%s", "after release"), "after release");
}

TEST_F(DbFileTest, FormattedTextRunsAsSql) {
    DbTextBuffer sql;
    db.RunStatement("create table t (name text);");
    db.RunStatement(sql.Format("insert into t values (%Q);", "O'Brien"));
    EXPECT_EQ(db.RunScalarQuery(sql.Format("select count(*) from t where name=%Q;", "O'Brien")), 1);
}

}  // namespace
