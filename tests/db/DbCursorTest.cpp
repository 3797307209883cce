#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "db/DbCursor.h"
#include "db/DbTestSupport.h"

namespace {

// person: two rows; row 1 has NULL score, photo and note.
class DbCursorTest : public DbFileTest {
protected:
    void SetUp() override {
        DbFileTest::SetUp();
        db.RunStatement(
            "create table person (id integer, name text, score real, photo blob, note varchar(20));"
            "insert into person values (1, 'Ada', 1.5, x'00ff27', 'first');"
            "insert into person values (2, 'Grace', null, null, '12');");
    }
    static constexpr const char* kSelectAll = "select * from person order by id;";
};

TEST_F(DbCursorTest, WalksEveryRowThenStaysAtEnd) {
    std::vector<std::string> names;
    DbCursor cursor = db.RunQuery(kSelectAll);
    for (; !cursor.IsAtEnd(); cursor.Advance()) names.emplace_back(cursor.TextValue(1, ""));
    EXPECT_EQ(names, (std::vector<std::string>{"Ada", "Grace"}));
    EXPECT_TRUE(cursor.IsAtEnd());
    EXPECT_EQ(cursor.ColumnCount(), 5);
}

TEST_F(DbCursorTest, TypedGettersUseTheDefaultOnlyForNull) {
    DbCursor cursor = db.RunQuery("select * from person where id = 2;");
    const char* const fallback = "";
    EXPECT_EQ(cursor.IntValue(2, 7), 7);
    EXPECT_EQ(cursor.IntValue(4, 7), 12) << "the text '12'";
    EXPECT_EQ(cursor.RealValue(2, -1.25), -1.25);
    EXPECT_EQ(cursor.TextValue(3, fallback), fallback) << "the very default pointer";
    EXPECT_STREQ(cursor.TextValue(1, fallback), "Grace");
    EXPECT_TRUE(cursor.IsNullValue(2));
    EXPECT_FALSE(cursor.IsNullValue(4));
    EXPECT_EQ(cursor.ColumnText(3), nullptr);
    EXPECT_EQ(cursor.ColumnStorageType(3), 5);
}

TEST_F(DbCursorTest, ReadsValuesOfEachStorageClass) {
    DbCursor cursor = db.RunQuery(kSelectAll);
    EXPECT_EQ(cursor.IntValue(0, 0), 1);
    EXPECT_DOUBLE_EQ(cursor.RealValue(2, 0.0), 1.5);
    EXPECT_STREQ(cursor.ColumnText(0), "1");
    int byteCount = -1;
    const void* photo = cursor.BlobValue(3, byteCount);
    ASSERT_EQ(byteCount, 3);
    EXPECT_EQ(std::memcmp(photo, "\x00\xff\x27", 3), 0);
    EXPECT_EQ(cursor.ColumnStorageType(0), 1);
    EXPECT_EQ(cursor.ColumnStorageType(2), 2);
    EXPECT_EQ(cursor.ColumnStorageType(1), 3);
    EXPECT_EQ(cursor.ColumnStorageType(3), 4);
    EXPECT_STREQ(cursor.ColumnNameAt(4), "note");
    EXPECT_STREQ(cursor.ColumnDeclaredType(4), "varchar(20)");
}

TEST_F(DbCursorTest, NameLookUpIsExactAndFindsTheFirstOfEqualNames) {
    DbCursor cursor = db.RunQuery("select 1 as id, 2 as ID, 3 as id;");
    EXPECT_EQ(cursor.ColumnIndexOf("id"), 0);
    EXPECT_EQ(cursor.ColumnIndexOf("ID"), 1);
    EXPECT_EQ(cursor.IntValue("id", 0), 1);
    EXPECT_TRUE(RaisesDb([&] { cursor.ColumnIndexOf("Id"); }, DBLAYER_ERROR, kBadName));
    EXPECT_TRUE(RaisesDb([&] { cursor.ColumnIndexOf(nullptr); }, DBLAYER_ERROR, kBadName));
}

TEST_F(DbCursorTest, GettersByNameReadTheNamedColumn) {
    DbCursor cursor = db.RunQuery(kSelectAll);
    const char* const fallback = "-";
    cursor.Advance();
    EXPECT_EQ(cursor.IntValue("id", 0), 2);
    EXPECT_EQ(cursor.RealValue("score", 9.0), 9.0);
    EXPECT_EQ(cursor.TextValue("photo", fallback), fallback);
    EXPECT_STREQ(cursor.ColumnText("name"), "Grace");
    EXPECT_TRUE(cursor.IsNullValue("photo"));
    int byteCount = -1;
    cursor.BlobValue("note", byteCount);
    EXPECT_EQ(byteCount, 2);
    EXPECT_TRUE(RaisesDb([&] { cursor.TextValue("Name", ""); }, DBLAYER_ERROR, kBadName));
}

struct IndexedCall {
    const char* label;
    friend void PrintTo(const IndexedCall& c, std::ostream* os) { *os << c.label; }
    std::function<void(const DbCursor&, int)> call;
};

const IndexedCall kIndexedCalls[] = {
    {"ColumnNameAt", [](const DbCursor& c, int i) { c.ColumnNameAt(i); }},
    {"ColumnDeclaredType", [](const DbCursor& c, int i) { c.ColumnDeclaredType(i); }},
    {"ColumnStorageType", [](const DbCursor& c, int i) { c.ColumnStorageType(i); }},
    {"ColumnText", [](const DbCursor& c, int i) { c.ColumnText(i); }},
    {"IntValue", [](const DbCursor& c, int i) { c.IntValue(i, 0); }},
    {"RealValue", [](const DbCursor& c, int i) { c.RealValue(i, 0.0); }},
    {"TextValue", [](const DbCursor& c, int i) { c.TextValue(i, ""); }},
    {"IsNullValue", [](const DbCursor& c, int i) { c.IsNullValue(i); }},
    {"BlobValue",
     [](const DbCursor& c, int i) {
         int n = 0;
         c.BlobValue(i, n);
     }},
};

class DbCursorIndexCheck : public DbCursorTest,
                           public ::testing::WithParamInterface<IndexedCall> {};

TEST_P(DbCursorIndexCheck, AcceptsOnlyZeroToLastColumn) {
    DbCursor cursor = db.RunQuery(kSelectAll);
    EXPECT_TRUE(RaisesDb([&] { GetParam().call(cursor, -1); }, DBLAYER_ERROR, kBadIndex));
    EXPECT_TRUE(RaisesDb([&] { GetParam().call(cursor, 5); }, DBLAYER_ERROR, kBadIndex));
    EXPECT_NO_THROW(GetParam().call(cursor, 4));
}

INSTANTIATE_TEST_SUITE_P(Operations, DbCursorIndexCheck, ::testing::ValuesIn(kIndexedCalls),
                         [](const auto& info) { return std::string(info.param.label); });

struct CursorCall {
    const char* label;
    friend void PrintTo(const CursorCall& c, std::ostream* os) { *os << c.label; }
    std::function<void(DbCursor&)> call;
};

const CursorCall kCursorCalls[] = {
    {"IsAtEnd", [](DbCursor& c) { c.IsAtEnd(); }},
    {"Advance", [](DbCursor& c) { c.Advance(); }},
    {"ColumnCount", [](DbCursor& c) { c.ColumnCount(); }},
    {"ColumnIndexOf", [](DbCursor& c) { c.ColumnIndexOf("id"); }},
    {"ColumnText", [](DbCursor& c) { c.ColumnText(0); }},
    {"ColumnTextByName", [](DbCursor& c) { c.ColumnText("id"); }},
    {"IntValue", [](DbCursor& c) { c.IntValue(0, 0); }},
    {"TextValueByName", [](DbCursor& c) { c.TextValue("id", ""); }},
    {"IsNullValue", [](DbCursor& c) { c.IsNullValue(0); }},
    {"RequireStatement", [](DbCursor& c) { c.RequireStatement(); }},
};

class DbCursorWithoutStatement : public DbCursorTest,
                                 public ::testing::WithParamInterface<CursorCall> {};

TEST_P(DbCursorWithoutStatement, EmptyCursorRaisesNullVirtualMachinePointer) {
    DbCursor cursor;
    EXPECT_TRUE(RaisesDb([&] { GetParam().call(cursor); }, DBLAYER_ERROR, kNoStatement));
    EXPECT_NO_THROW(cursor.Release());
}

TEST_P(DbCursorWithoutStatement, MovedFromCursorRaisesNullVirtualMachinePointer) {
    DbCursor source = db.RunQuery(kSelectAll);
    DbCursor target(std::move(source));
    EXPECT_TRUE(RaisesDb([&] { GetParam().call(source); }, DBLAYER_ERROR, kNoStatement));
    EXPECT_STREQ(target.TextValue(1, ""), "Ada");
}

INSTANTIATE_TEST_SUITE_P(Operations, DbCursorWithoutStatement, ::testing::ValuesIn(kCursorCalls),
                         [](const auto& info) { return std::string(info.param.label); });

// A cursor halfway through its rows keeps the connection reading: dropping a table fails until
// the statement is finalized (or has run to its end). That makes the finalize visible.
const std::string kTableLocked = "SQLITE_LOCKED[6]: database table is locked";

TEST_F(DbCursorTest, MovedCursorReadsOnAndFinalizesOnce) {
    {
        DbCursor source = db.RunQuery(kSelectAll);
        DbCursor target(std::move(source));
        target.Advance();
        EXPECT_EQ(target.IntValue(0, 0), 2);
        EXPECT_TRUE(RaisesDb([&] { db.RunStatement("drop table person;"); }, 6, kTableLocked));
    }
    EXPECT_NO_THROW(db.RunStatement("drop table person;"));
}

TEST_F(DbCursorTest, MoveAssignmentFinalizesTheTargetsStatement) {
    DbCursor cursor = db.RunQuery(kSelectAll);
    cursor = db.RunQuery("select id from person where id > 2;");
    EXPECT_TRUE(cursor.IsAtEnd());
    EXPECT_NO_THROW(db.RunStatement("drop table person;"));
}

TEST_F(DbCursorTest, ReleaseFinalizesOnceAndLeavesNoStatement) {
    DbCursor cursor = db.RunQuery(kSelectAll);
    cursor.Release();
    EXPECT_NO_THROW(db.RunStatement("drop table person;"));
    EXPECT_TRUE(RaisesDb([&] { cursor.IsAtEnd(); }, DBLAYER_ERROR, kNoStatement));
    EXPECT_NO_THROW(cursor.Release());
}

TEST_F(DbCursorTest, FailedStepLeavesTheCursorWithoutStatement) {
    db.RunStatement("insert into person (id) values (-9223372036854775807 - 1);");
    DbCursor cursor = db.RunQuery("select abs(id) from person;");
    cursor.Advance();
    EXPECT_EQ(cursor.IntValue(0, 0), 2);
    EXPECT_TRUE(RaisesDb([&] { cursor.Advance(); }, 1, "SQLITE_ERROR[1]: integer overflow"));
    EXPECT_TRUE(RaisesDb([&] { cursor.IsAtEnd(); }, DBLAYER_ERROR, kNoStatement));
    EXPECT_NO_THROW(db.RunStatement("drop table person;")) << "the statement was finalized";
}

}  // namespace
