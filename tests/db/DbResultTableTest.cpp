#include <gtest/gtest.h>
#include <locale.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "db/DbResultTable.h"
#include "db/DbTestSupport.h"

namespace {

const std::string kNoResults = "DBLAYER_ERROR[1000]: Null Results pointer";
const std::string kBadRow = "DBLAYER_ERROR[1000]: Invalid row index requested";

// Three rows of two columns: cells 0 and 1 are the header, row r column i is cell 2(r + 1) + i.
class DbResultTableTest : public DbFileTest {
protected:
    void SetUp() override {
        DbFileTest::SetUp();
        db.RunStatement(
            "create table t (id integer, value);"
            "insert into t values (1, ' -12abc'), (2, null), (3, '2.5e1x');");
        table = db.LoadTable("select id, value from t order by id;");
    }
    DbResultTable table;
};

TEST_F(DbResultTableTest, SelectRowMovesTheRowThatGettersRead) {
    EXPECT_EQ(table.RowCount(), 3);
    EXPECT_EQ(table.ColumnCount(), 2);
    EXPECT_STREQ(table.ColumnNameAt(0), "id");
    EXPECT_STREQ(table.CellText(0), "1");
    table.SelectRow(2);
    EXPECT_STREQ(table.CellText(1), "2.5e1x");
    EXPECT_STREQ(table.CellText("id"), "3");
    table.SelectRow(0);
    EXPECT_STREQ(table.CellText(1), " -12abc");
}

TEST_F(DbResultTableTest, RowAndIndexChecksLeaveTheSelectedRow) {
    table.SelectRow(1);
    EXPECT_TRUE(RaisesDb([&] { table.SelectRow(3); }, DBLAYER_ERROR, kBadRow));
    EXPECT_TRUE(RaisesDb([&] { table.SelectRow(-1); }, DBLAYER_ERROR, kBadRow));
    EXPECT_TRUE(RaisesDb([&] { table.CellText(2); }, DBLAYER_ERROR, kBadIndex));
    EXPECT_TRUE(RaisesDb([&] { table.CellText(-1); }, DBLAYER_ERROR, kBadIndex));
    EXPECT_TRUE(RaisesDb([&] { table.ColumnNameAt(2); }, DBLAYER_ERROR, kBadIndex));
    EXPECT_TRUE(RaisesDb([&] { table.IntValue(-1, 0); }, DBLAYER_ERROR, kBadIndex));
    EXPECT_TRUE(RaisesDb([&] { table.CellText("ID"); }, DBLAYER_ERROR, kBadName));
    EXPECT_TRUE(RaisesDb([&] { table.TextValue(nullptr, ""); }, DBLAYER_ERROR, kBadName));
    EXPECT_STREQ(table.CellText(0), "2");
}

TEST_F(DbResultTableTest, ConvertsLeadingNumbersAndDefaultsOnNull) {
    const char* const fallback = "none";
    EXPECT_EQ(table.IntValue(1, 7), -12);
    EXPECT_DOUBLE_EQ(table.RealValue("value", 0.0), -12.0);
    EXPECT_FALSE(table.IsNullValue(1));
    table.SelectRow(1);
    EXPECT_TRUE(table.IsNullValue("value"));
    EXPECT_EQ(table.IntValue("value", 7), 7);
    EXPECT_EQ(table.RealValue(1, 0.5), 0.5);
    EXPECT_EQ(table.TextValue(1, fallback), fallback);
    table.SelectRow(2);
    EXPECT_EQ(table.IntValue(1, 7), 2);
    EXPECT_DOUBLE_EQ(table.RealValue(1, 0.0), 25.0);
    EXPECT_STREQ(table.TextValue("value", fallback), "2.5e1x");
}

TEST_F(DbResultTableTest, FindsTheFirstOfTwoEqualNames) {
    DbResultTable twice = db.LoadTable("select 1 as n, 2 as n;");
    EXPECT_EQ(twice.IntValue("n", 0), 1);
}

TEST_F(DbResultTableTest, MovedFromTableHasNoResults) {
    table.SelectRow(2);
    DbResultTable target(std::move(table));
    EXPECT_STREQ(target.CellText(0), "3") << "the selected row moves with the cells";
    const std::function<void()> calls[] = {
        [&] { table.ColumnCount(); },    [&] { table.RowCount(); },
        [&] { table.SelectRow(0); },     [&] { table.CellText(0); },
        [&] { table.CellText("id"); },   [&] { table.ColumnNameAt(0); },
        [&] { table.IsNullValue(0); },   [&] { table.IntValue("id", 0); },
        [&] { table.RequireResults(); },
    };
    for (const auto& call : calls) EXPECT_TRUE(RaisesDb(call, DBLAYER_ERROR, kNoResults));
    EXPECT_NO_THROW(table.Release());

    target = db.LoadTable("select 'replaced';");
    EXPECT_STREQ(target.CellText(0), "replaced");
}

TEST_F(DbResultTableTest, EmptyResultHasNoCellToRead) {
    DbResultTable none = db.LoadTable("select id from t where id > 3;");
    EXPECT_EQ(none.RowCount(), 0);
    EXPECT_THROW(none.CellText(0), DbException);
    // With empty-result callbacks SQLite reports the header without rows.
    db.RunStatement("pragma empty_result_callbacks = 1;");
    DbResultTable header = db.LoadTable("select id from t where id > 3;");
    EXPECT_EQ(header.RowCount(), 0);
    EXPECT_EQ(header.ColumnCount(), 1);
    EXPECT_STREQ(header.ColumnNameAt(0), "id");
    EXPECT_TRUE(RaisesDb([&] { header.CellText(0); }, DBLAYER_ERROR, kBadRow));
    EXPECT_TRUE(RaisesDb([&] { header.TextValue("id", ""); }, DBLAYER_ERROR, kBadRow));
}

TEST_F(DbResultTableTest, LoadTableRaisesSqlitesText) {
    EXPECT_TRUE(RaisesDb([&] { db.LoadTable("select missing from t;"); }, 1,
                         "SQLITE_ERROR[1]: no such column: missing"));
}

// The operator's desktop locale may write reals with a decimal comma; SQLite's texts use '.'.
TEST_F(DbResultTableTest, RealValueIgnoresTheProgramsLocale) {
    TempDir locales;
    const std::string build =
        "localedef -i de_DE -f UTF-8 " + locales.File("de_DE.UTF-8") + " >/dev/null 2>&1";
    if (std::system(build.c_str()) != 0) GTEST_SKIP() << "cannot build a German locale";
    setenv("LOCPATH", locales.Path().c_str(), 1);
    const std::string previous = setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    const double commaRead = std::atof("2.5");
    DbResultTable real = db.LoadTable("select 2.5;");
    const double value = real.RealValue(0, 0.0);
    setlocale(LC_NUMERIC, previous.c_str());
    unsetenv("LOCPATH");
    ASSERT_EQ(commaRead, 2.0) << "the locale reads a decimal comma";
    EXPECT_EQ(value, 2.5);
}

}  // namespace
