#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include "db/DbPreparedStatement.h"
#include "db/DbTestSupport.h"

namespace {

class DbPreparedStatementTest : public DbFileTest {
protected:
    void SetUp() override {
        DbFileTest::SetUp();
        db.RunStatement("create table t (a unique, b);");
    }
    int RowCount() { return db.RunScalarQuery("select count(*) from t;"); }
};

TEST_F(DbPreparedStatementTest, ExecuteReturnsOneAndRewindsForTheNextRow) {
    DbPreparedStatement insert = db.PrepareStatement("insert into t values (?, ?);");
    insert.BindText(1, "Ada");
    insert.BindText(2, "London");
    EXPECT_EQ(insert.Execute(), 1);
    insert.BindText(1, "Grace");
    EXPECT_EQ(insert.Execute(), 1) << "parameter 2 keeps its binding";
    DbCursor rows = db.RunQuery("select a, b from t order by rowid;");
    EXPECT_STREQ(rows.TextValue(0, ""), "Ada");
    rows.Advance();
    EXPECT_STREQ(rows.TextValue(0, ""), "Grace");
    EXPECT_STREQ(rows.TextValue(1, ""), "London");
    rows.Advance();
    EXPECT_TRUE(rows.IsAtEnd());
}

TEST_F(DbPreparedStatementTest, BoundValuesArriveWithTheirStorageClass) {
    DbPreparedStatement insert = db.PrepareStatement("insert into t values (?, ?);");
    const unsigned char bytes[] = {0x00, 0x27, 0xff};
    insert.BindInt(1, -5);
    insert.BindBlob(2, bytes, sizeof bytes);
    insert.Execute();
    insert.BindReal(1, 2.25);
    insert.BindNull(2);
    insert.Execute();
    std::string text = "it's";
    insert.BindText(1, text.c_str());
    text = "overwritten";  // SQLite took its own copy
    insert.Execute();

    DbCursor rows = db.RunQuery("select a, b from t order by rowid;");
    EXPECT_EQ(rows.IntValue(0, 0), -5);
    int byteCount = 0;
    const void* blob = rows.BlobValue(1, byteCount);
    ASSERT_EQ(byteCount, 3);
    EXPECT_EQ(std::memcmp(blob, bytes, 3), 0);
    rows.Advance();
    EXPECT_DOUBLE_EQ(rows.RealValue(0, 0.0), 2.25);
    EXPECT_TRUE(rows.IsNullValue(1));
    rows.Advance();
    EXPECT_STREQ(rows.TextValue(0, ""), "it's");
}

TEST_F(DbPreparedStatementTest, ExecuteCountsEveryChangedRow) {
    db.RunStatement("insert into t values (1, 0), (2, 0), (3, 1);");
    DbPreparedStatement update = db.PrepareStatement("update t set b = b + 1 where b = ?;");
    update.BindInt(1, 0);
    EXPECT_EQ(update.Execute(), 2);
}

struct BindCase {
    const char* label;
    friend void PrintTo(const BindCase& c, std::ostream* os) { *os << c.label; }
    std::function<void(DbPreparedStatement&, int)> bind;
    const char* text;
};

const BindCase kBinds[] = {
    {"BindText", [](DbPreparedStatement& s, int p) { s.BindText(p, "x"); },
     "Error binding string param"},
    {"BindInt", [](DbPreparedStatement& s, int p) { s.BindInt(p, 1); }, "Error binding int param"},
    {"BindReal", [](DbPreparedStatement& s, int p) { s.BindReal(p, 1.0); },
     "Error binding double param"},
    {"BindBlob", [](DbPreparedStatement& s, int p) { s.BindBlob(p, "x", 1); },
     "Error binding blob param"},
    {"BindNull", [](DbPreparedStatement& s, int p) { s.BindNull(p); }, "Error binding NULL param"},
};

class DbPreparedStatementBind : public DbPreparedStatementTest,
                                public ::testing::WithParamInterface<BindCase> {};

TEST_P(DbPreparedStatementBind, OutOfRangeParameterRaisesSqliteRange) {
    DbPreparedStatement insert = db.PrepareStatement("insert into t (a) values (?);");
    const std::string message = std::string("SQLITE_RANGE[25]: ") + GetParam().text;
    EXPECT_TRUE(RaisesDb([&] { GetParam().bind(insert, 2); }, 25, message));
    EXPECT_TRUE(RaisesDb([&] { GetParam().bind(insert, 0); }, 25, message));
    EXPECT_NO_THROW(GetParam().bind(insert, 1));
}

TEST_P(DbPreparedStatementBind, MovedFromStatementRaisesNullVirtualMachinePointer) {
    DbPreparedStatement source = db.PrepareStatement("insert into t (a) values (?);");
    DbPreparedStatement target(std::move(source));
    EXPECT_TRUE(RaisesDb([&] { GetParam().bind(source, 1); }, DBLAYER_ERROR, kNoStatement));
    EXPECT_TRUE(RaisesDb([&] { source.Execute(); }, DBLAYER_ERROR, kNoStatement));
    EXPECT_TRUE(RaisesDb([&] { source.ExecuteQuery(); }, DBLAYER_ERROR, kNoStatement));
    GetParam().bind(target, 1);
    EXPECT_EQ(target.Execute(), 1);
}

INSTANTIATE_TEST_SUITE_P(Operations, DbPreparedStatementBind, ::testing::ValuesIn(kBinds),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(DbPreparedStatement, DefaultConstructedNeedsOpenThenStatement) {
    DbPreparedStatement statement;
    EXPECT_TRUE(RaisesDb([&] { statement.Execute(); }, DBLAYER_ERROR, kNotOpen));
    EXPECT_TRUE(RaisesDb([&] { statement.ExecuteQuery(); }, DBLAYER_ERROR, kNotOpen));
    EXPECT_TRUE(RaisesDb([&] { statement.BindInt(1, 1); }, DBLAYER_ERROR, kNoStatement));
    EXPECT_NO_THROW(statement.Rewind());
    EXPECT_NO_THROW(statement.Release());
}

TEST_F(DbPreparedStatementTest, MoveAssignmentFinalizesTheTargetsStatement) {
    db.RunStatement("insert into t values (1, 1), (2, 2);");
    DbPreparedStatement select = db.PrepareStatement("select a from t;");
    DbCursor rows = select.ExecuteQuery();  // mid-walk: the table cannot be dropped
    select = db.PrepareStatement("select 1;");
    EXPECT_NO_THROW(db.RunStatement("drop table t;"));
}

TEST_F(DbPreparedStatementTest, FailedExecuteRaisesTheRealCodeAndKeepsTheStatement) {
    db.RunStatement("insert into t values (1, 1);");
    DbPreparedStatement insert = db.PrepareStatement("insert into t values (?, 0);");
    insert.BindInt(1, 1);
    EXPECT_TRUE(RaisesDb([&] { insert.Execute(); }, 19,
                         "SQLITE_CONSTRAINT[19]: UNIQUE constraint failed: t.a"));
    insert.BindInt(1, 2);
    EXPECT_EQ(insert.Execute(), 1);
    EXPECT_EQ(RowCount(), 2);
}

TEST_F(DbPreparedStatementTest, ExecuteOfAQueryGivingARowRaisesSqliteRow) {
    db.RunStatement("insert into t values (1, 1);");
    DbPreparedStatement select = db.PrepareStatement("select a from t;");
    EXPECT_TRUE(RaisesDb([&] { select.Execute(); }, 100, "SQLITE_ROW[100]: not an error"));
    EXPECT_NO_THROW(db.RunStatement("drop table t;")) << "the statement was rewound";
}

TEST_F(DbPreparedStatementTest, ExecuteQueryCursorBorrowsTheStatement) {
    db.RunStatement("insert into t values (1, 'one'), (2, 'two'), (3, 'three');");
    DbPreparedStatement select = db.PrepareStatement("select b from t where a >= ? order by a;");
    select.BindInt(1, 2);
    {
        DbCursor rows = select.ExecuteQuery();
        EXPECT_STREQ(rows.TextValue(0, ""), "two");
        rows.Advance();
        EXPECT_STREQ(rows.TextValue(0, ""), "three");
    }  // the cursor does not finalize what it does not own
    select.Rewind();
    select.BindInt(1, 4);
    DbCursor none = select.ExecuteQuery();
    EXPECT_TRUE(none.IsAtEnd());
    select.Rewind();
    select.BindInt(1, 1);
    EXPECT_STREQ(select.ExecuteQuery().TextValue(0, ""), "one");
}

TEST_F(DbPreparedStatementTest, FailedAdvanceOfABorrowedStatementRewindsIt) {
    db.RunStatement("insert into t values (1, 0), (-9223372036854775807 - 1, 0);");
    DbPreparedStatement select = db.PrepareStatement("select abs(a) from t order by rowid;");
    DbCursor rows = select.ExecuteQuery();
    EXPECT_TRUE(RaisesDb([&] { rows.Advance(); }, 1, "SQLITE_ERROR[1]: integer overflow"));
    EXPECT_TRUE(RaisesDb([&] { rows.IsAtEnd(); }, DBLAYER_ERROR, kNoStatement));
    EXPECT_EQ(select.ExecuteQuery().IntValue(0, 0), 1) << "the statement is still there";
}

TEST_F(DbPreparedStatementTest, PrepareRaisesSqlitesText) {
    EXPECT_TRUE(RaisesDb([&] { db.PrepareStatement("insert into nowhere values (?);"); }, 1,
                         "SQLITE_ERROR[1]: no such table: nowhere"));
}

TEST_F(DbPreparedStatementTest, BlankTextPreparesNoStatement) {
    DbPreparedStatement blank = db.PrepareStatement("   ");
    EXPECT_TRUE(RaisesDb([&] { blank.Execute(); }, DBLAYER_ERROR, kNoStatement));
}

}  // namespace
