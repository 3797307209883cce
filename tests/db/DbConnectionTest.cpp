/*
 * Tests DbConnection against real SQLite files: calls on a closed connection, opening and
 * reopening, running statements and queries, looking up tables and waiting for a locked database.
 * Most tests use a fixture with an open database named db, and tables of cases check both the
 * error code and the exact message. The busy tests add a second connection that holds the file
 * locked and replace the wait notice handler with one that records. What happens during a wait is
 * steered through onUpdate, which runs from within the blocked call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "db/DbConnection.h"
#include "db/DbTestSupport.h"
#include "db/DbTextBuffer.h"
#include "platform/WaitNotice.h"

namespace {

struct ClosedCase {
    const char* label;
    friend void PrintTo(const ClosedCase& c, std::ostream* os) { *os << c.label; }
    // Run on a connection that was never opened, so the case itself must bring about any other
    // state it wants to test.
    std::function<void(DbConnection&)> call;
};

class DbConnectionClosed : public ::testing::TestWithParam<ClosedCase> {};

TEST_P(DbConnectionClosed, RaisesDatabaseNotOpen) {
    DbConnection db;
    EXPECT_TRUE(RaisesDb([&] { GetParam().call(db); }, DBLAYER_ERROR, kNotOpen));
}

INSTANTIATE_TEST_SUITE_P(
    Operations, DbConnectionClosed,
    ::testing::Values(
        ClosedCase{"RunStatement", [](DbConnection& db) { db.RunStatement("select 1;"); }},
        ClosedCase{"RunQuery", [](DbConnection& db) { db.RunQuery("select 1;"); }},
        ClosedCase{"RunScalarQuery", [](DbConnection& db) { db.RunScalarQuery("select 1;"); }},
        ClosedCase{"HasTable", [](DbConnection& db) { db.HasTable("facedata"); }},
        ClosedCase{"PrepareStatement", [](DbConnection& db) { db.PrepareStatement("select 1;"); }},
        ClosedCase{"CompileSql", [](DbConnection& db) { db.CompileSql("select 1;"); }},
        ClosedCase{"LoadTable", [](DbConnection& db) { db.LoadTable("select 1;"); }},
        ClosedCase{"LastInsertedRowId", [](DbConnection& db) { db.LastInsertedRowId(); }},
        ClosedCase{"AfterClose",
                   [](DbConnection& db) {
                       // Opens and closes first, so that the state after Close is tested as well
                       // as that of a new connection.
                       db.Open(":memory:");
                       db.Close();
                       db.RunStatement("select 1;");
                   }}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(DbConnectionOpen, MissingFolderRaisesCantOpenAndCloseStillWorks) {
    TempDir dir;
    DbConnection db;
    // SQLite creates a missing database file but not a missing folder, hence the error already at
    // Open.
    EXPECT_TRUE(RaisesDb([&] { db.Open(dir.File("missing/face.db").c_str()); }, 14,
                         "SQLITE_CANTOPEN[14]: unable to open database file"));
    // Close must not raise after a failed Open, and the connection must then report itself as not
    // open.
    db.Close();
    EXPECT_TRUE(RaisesDb([&] { db.HasTable("facedata"); }, DBLAYER_ERROR, kNotOpen));
}

TEST(DbConnectionOpen, FileThatIsNotADatabaseFailsOnFirstUse) {
    TempDir dir;
    std::ofstream(dir.File("face.db")) << "This is a plain text file, long enough to be read as a "
                                          "header and rejected by SQLite as a database.\n";
    DbConnection db;
    // Open succeeds because SQLite reads the file's header only on first access, so the error
    // comes from HasTable. The text is on disk by now: the temporary stream closed at the end of
    // its statement.
    db.Open(dir.File("face.db").c_str());
    EXPECT_TRUE(RaisesDb([&] { db.HasTable("facedata"); }, 26,
                         "SQLITE_NOTADB[26]: file is not a database"));
}

TEST(DbConnectionOpen, ReopeningSwitchesToTheNewFile) {
    TempDir dir;
    DbConnection db;
    db.Open(dir.File("first.db").c_str());
    db.RunStatement("create table facedata (id integer);");
    // No Close is needed before opening another file. The table is missing in second.db and found
    // again in first.db, so each Open really changed files and the first file kept its content.
    db.Open(dir.File("second.db").c_str());
    EXPECT_FALSE(db.HasTable("facedata"));
    db.Open(dir.File("first.db").c_str());
    EXPECT_TRUE(db.HasTable("facedata"));
}

class DbConnectionFile : public DbFileTest {};

TEST_F(DbConnectionFile, HasTableTurnsTrueAfterTheCreateStatement) {
    EXPECT_FALSE(db.HasTable("facedata"));
    db.RunStatement("create table facedata (id integer primary key, name text);");
    EXPECT_TRUE(db.HasTable("facedata"));
    EXPECT_FALSE(db.HasTable("coeff"));
    db.RunStatement("create view coeff as select 1;");
    EXPECT_FALSE(db.HasTable("coeff")) << "a view is not a table";
}

TEST_F(DbConnectionFile, RunStatementRunsEveryStatementAndCountsTheLastOnesChanges) {
    // The two inserts change one row each and the update two; the result is the update's 2 and not
    // the sum of 4.
    EXPECT_EQ(db.RunStatement("create table t (a integer unique);"
                              "insert into t values (1); insert into t values (2);"
                              "update t set a = a + 10;"),
              2);
    // The rows 1 and 2 became 11 and 12, which add up to 23.
    EXPECT_EQ(db.RunScalarQuery("select sum(a) from t;"), 23);
    // SQLite keeps the change count of the last insert, update or delete, so a select still
    // reports the update's 2.
    EXPECT_EQ(db.RunStatement("select * from t;"), 2) << "a query changes nothing itself";
}

struct StatementErrorCase {
    const char* label;
    friend void PrintTo(const StatementErrorCase& c, std::ostream* os) { *os << c.label; }
    const char* sql;
    int code;
    const char* message;
    int rowsLeft;  // statements before the failing one have run
};

// WithParamInterface adds the cases to a fixture that already derives from testing::Test;
// TestWithParam would bring in that base a second time.
class DbConnectionStatementError : public DbFileTest,
                                   public ::testing::WithParamInterface<StatementErrorCase> {};

TEST_P(DbConnectionStatementError, RaisesSqlitesCodeAndText) {
    db.RunStatement("create table t (a integer unique); insert into t values (1);");
    EXPECT_TRUE(
        RaisesDb([&] { db.RunStatement(GetParam().sql); }, GetParam().code, GetParam().message));
    // Outside a transaction each statement commits on its own. In secondStatementFails the delete
    // has therefore taken effect before the insert fails, and 0 rows are left; the other cases
    // keep the one row.
    EXPECT_EQ(db.RunScalarQuery("select count(*) from t;"), GetParam().rowsLeft);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, DbConnectionStatementError,
    ::testing::Values(StatementErrorCase{"missingTable", "insert into missing values (1);", 1,
                                         "SQLITE_ERROR[1]: no such table: missing", 1},
                      StatementErrorCase{"syntax", "inser into t values (1);", 1,
                                         "SQLITE_ERROR[1]: near \"inser\": syntax error", 1},
                      StatementErrorCase{"constraint", "insert into t values (1);", 19,
                                         "SQLITE_CONSTRAINT[19]: UNIQUE constraint failed: t.a", 1},
                      StatementErrorCase{"secondStatementFails",
                                         "delete from t; insert into nowhere values (2);", 1,
                                         "SQLITE_ERROR[1]: no such table: nowhere", 0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(DbConnectionFile, RunQueryCompilesOnlyTheFirstStatement) {
    db.RunStatement("create table t (a integer);");
    { DbCursor cursor = db.RunQuery("select 1; drop table t;"); }
    // The text after the first semicolon is ignored, unlike in RunStatement, which would have
    // dropped the table.
    EXPECT_TRUE(db.HasTable("t"));
}

TEST_F(DbConnectionFile, RunQueryWithoutRowsIsAtEndAtOnce) {
    db.RunStatement("create table t (a integer);");
    // RunQuery takes the first step itself, so an empty result is known without moving the cursor.
    // The column count comes from the compiled statement and needs no row.
    DbCursor cursor = db.RunQuery("select a from t;");
    EXPECT_TRUE(cursor.IsAtEnd());
    EXPECT_EQ(cursor.ColumnCount(), 1);
}

struct QueryErrorCase {
    const char* label;
    friend void PrintTo(const QueryErrorCase& c, std::ostream* os) { *os << c.label; }
    const char* sql;
    int code;
    std::string message;
};

class DbConnectionQueryError : public DbFileTest,
                               public ::testing::WithParamInterface<QueryErrorCase> {};

TEST_P(DbConnectionQueryError, RunQueryAndRunScalarQueryRaise) {
    db.RunStatement("create table t (a integer);");
    // Both calls must raise the same error; the temporary cursor never reaches the test, since the
    // failure comes before RunQuery returns.
    EXPECT_TRUE(
        RaisesDb([&] { db.RunQuery(GetParam().sql); }, GetParam().code, GetParam().message));
    EXPECT_TRUE(
        RaisesDb([&] { db.RunScalarQuery(GetParam().sql); }, GetParam().code, GetParam().message));
}

// The abs case compiles but fails when run: the smallest 64-bit integer has no positive
// counterpart. It is written as a subtraction because SQLite would read 9223372036854775808 as a
// real number. For a text of nothing but comments or blanks SQLite reports success without a
// statement, so the error is the database layer's own.
INSTANTIATE_TEST_SUITE_P(
    Errors, DbConnectionQueryError,
    ::testing::Values(
        QueryErrorCase{"syntax", "selec 1;", 1, "SQLITE_ERROR[1]: near \"selec\": syntax error"},
        QueryErrorCase{"failedFirstStep", "select abs(-9223372036854775807 - 1);", 1,
                       "SQLITE_ERROR[1]: integer overflow"},
        QueryErrorCase{"noStatementInText", "  -- only a comment", DBLAYER_ERROR, kNoStatement},
        QueryErrorCase{"emptyText", "", DBLAYER_ERROR, kNoStatement}),
    [](const auto& info) { return std::string(info.param.label); });

struct ScalarCase {
    const char* label;
    friend void PrintTo(const ScalarCase& c, std::ostream* os) { *os << c.label; }
    const char* sql;
    int value;
};

class DbConnectionScalar : public DbFileTest, public ::testing::WithParamInterface<ScalarCase> {};

TEST_P(DbConnectionScalar, ReadsTheFirstValueAsAnInteger) {
    EXPECT_EQ(db.RunScalarQuery(GetParam().sql), GetParam().value);
}

// Follows SQLite's conversion to integer: leading blanks are skipped and digits read up to the
// first other character, so ' -12abc' gives -12, and 2.9 loses its fraction. A null value counts
// as 0, whereas a result without rows is an error, as the next test shows. The first case gives 0
// because the fixture's database starts without tables.
INSTANTIATE_TEST_SUITE_P(
    Values, DbConnectionScalar,
    ::testing::Values(ScalarCase{"count", "select count(*) from sqlite_master;", 0},
                      ScalarCase{"firstRowOnly", "select 4 union all select 9;", 4},
                      ScalarCase{"leadingDigitsOfText", "select ' -12abc';", -12},
                      ScalarCase{"textWithoutDigits", "select 'abc';", 0},
                      ScalarCase{"realIsTruncated", "select 2.9;", 2},
                      ScalarCase{"nullReadsAsZero", "select null;", 0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(DbConnectionFile, RunScalarQueryWithoutRowsRaisesInvalidScalarQuery) {
    db.RunStatement("create table t (a integer);");
    EXPECT_TRUE(RaisesDb([&] { db.RunScalarQuery("select a from t;"); }, DBLAYER_ERROR,
                         "DBLAYER_ERROR[1000]: Invalid scalar query"));
    // The cursor left with the exception; its statement is finalized, so the table can go.
    db.RunStatement("drop table t;");
}

struct TableNameCase {
    const char* label;
    friend void PrintTo(const TableNameCase& c, std::ostream* os) { *os << c.label; }
    std::string name;
    bool exists;
};

const std::string kLongName(300, 'n');
// Pasted unescaped between quotes, this would make the condition true for any row, and HasTable
// would find a table that does not exist.
const std::string kInjection = "x' or '1'='1";

class DbConnectionHasTable : public DbFileTest,
                             public ::testing::WithParamInterface<TableNameCase> {
protected:
    void SetUp() override {
        // gtest calls only the most derived SetUp, so the base's must be called here, before the
        // statements that use db.
        DbFileTest::SetUp();
        db.RunStatement("create table facedata (id integer);");
        db.RunStatement("create table \"it's\" (a);");
        DbTextBuffer sql;
        // %w is SQLite's format for text inside a double-quoted identifier; it doubles any double
        // quotes in the name.
        db.RunStatement(sql.Format("create table \"%w\" (a);", kLongName.c_str()));
    }
};

TEST_P(DbConnectionHasTable, ComparesTheNameAsItStands) {
    EXPECT_EQ(db.HasTable(GetParam().name.c_str()), GetParam().exists);
}

// SQLite itself ignores case in table names, so a select from FACEDATA would work, but HasTable
// compares exactly and says no. The quoted names must match whole: it's is found, while the part
// before its quote is not. A long name is not cut either, as one more character makes it a
// different name.
INSTANTIATE_TEST_SUITE_P(Names, DbConnectionHasTable,
                         ::testing::Values(TableNameCase{"existing", "facedata", true},
                                           TableNameCase{"missing", "coeff", false},
                                           TableNameCase{"otherCase", "FACEDATA", false},
                                           TableNameCase{"withQuote", "it's", true},
                                           TableNameCase{"prefixOfQuoted", "it", false},
                                           TableNameCase{"injection", kInjection, false},
                                           TableNameCase{"longExisting", kLongName, true},
                                           TableNameCase{"longMissing", kLongName + "x", false},
                                           TableNameCase{"longFullOfQuotes", std::string(500, '\''),
                                                         false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(DbConnectionFile, LastInsertedRowIdFollowsEachInsert) {
    // An integer primary key is SQLite's row id itself, so the ids given or generated here are
    // what LastInsertedRowId returns.
    db.RunStatement("create table facedata (id integer primary key, name text);");
    db.RunStatement("insert into facedata (name) values ('a');");
    EXPECT_EQ(db.LastInsertedRowId(), 1);
    // 5,000,000,000 does not fit into 32 bits, so an id cut to an int on its way would show.
    db.RunStatement("insert into facedata (id, name) values (5000000000, 'b');");
    EXPECT_EQ(db.LastInsertedRowId(), 5000000000LL);
}

// A second connection holds the write lock of the same file. The operator's wait notices are
// recorded; what the operator does while one is shown is up to the test (OnUpdate).
class DbConnectionBusy : public DbFileTest {
protected:
    void SetUp() override {
        DbFileTest::SetUp();
        db.RunStatement("create table t (a integer);");
        holder.Open(DbPath().c_str());
        // The notices refer back to this fixture, so the earlier handler is kept and TearDown puts
        // it back before the fixture goes.
        m_previous = SetWaitNoticeHandler([this](const std::string& text) {
            notices.push_back(text);
            return std::make_unique<RecordedNotice>(*this);
        });
    }
    void TearDown() override { SetWaitNoticeHandler(std::move(m_previous)); }
    // An exclusive transaction takes the lock at once and keeps readers out too. Its row becomes
    // visible to db only with the commit in Unlock.
    void Lock() { holder.RunStatement("begin exclusive; insert into t values (1);"); }
    void Unlock() { holder.RunStatement("commit;"); }
    std::string NoticeText(int seconds) const {
        // The notice names the resolved path, which differs from DbPath when the temporary folder
        // is reached through a link.
        return "The database " + std::filesystem::canonical(DbPath()).string() +
               " is locked by another program; waiting for it to be released (at most " +
               std::to_string(seconds) + " s).";
    }

    // Counts itself up when made and down when destroyed, so noticesShown returns to 0 only when
    // no notice is left. Update logs the time waited in milliseconds, checks the limit it is told
    // and passes on the answer of onUpdate, where false cancels the wait.
    struct RecordedNotice : ProgressDisplay {
        explicit RecordedNotice(DbConnectionBusy& test) : test(test) { ++test.noticesShown; }
        ~RecordedNotice() override { --test.noticesShown; }
        bool Update(std::int64_t waited, std::int64_t limit) override {
            test.waited.push_back(waited);
            EXPECT_EQ(limit, test.limit);
            return test.onUpdate(waited);
        }
        DbConnectionBusy& test;
    };

    DbConnection holder;
    std::vector<std::string> notices;
    int noticesShown = 0;  // notices not yet taken down
    std::vector<std::int64_t> waited;
    // The limit that Update expects; a test that changes the busy wait and lets a notice appear
    // must change this as well.
    std::int64_t limit = DbConnection::kDefaultBusyWaitMs;
    std::function<bool(std::int64_t waited)> onUpdate = [](std::int64_t) { return true; };

private:
    WaitNoticeHandler m_previous;
};

TEST_F(DbConnectionBusy, ShortBusyWaitGivesSqliteBusyWithoutANotice) {
    // Prepared before the lock is taken, so that Execute is the call that meets it.
    DbPreparedStatement insert = db.PrepareStatement("insert into t values (2);");
    // 50 ms ends well before the one second after which the operator is told, so no notice may
    // appear.
    db.SetBusyWait(50);
    Lock();
    const std::string locked = "SQLITE_BUSY[5]: database is locked";
    EXPECT_TRUE(RaisesDb([&] { db.RunStatement("insert into t values (2);"); }, 5, locked));
    EXPECT_TRUE(RaisesDb([&] { db.RunQuery("select a from t;"); }, 5, locked));
    EXPECT_TRUE(RaisesDb([&] { insert.Execute(); }, 5, locked));
    EXPECT_TRUE(notices.empty());

    Unlock();
    EXPECT_EQ(insert.Execute(), 1) << "the statement is kept and rewound after the failure";
    // One row comes from the holder's commit and one from the repeated insert; the failed attempts
    // left none.
    EXPECT_EQ(db.RunScalarQuery("select count(*) from t;"), 2);
}

TEST_F(DbConnectionBusy, BusyWaitSetWhileClosedIsAppliedAtOpen) {
    db.Close();
    // The connection must remember the value while it has no database. Were it lost at Open, the
    // insert below would wait out the default of 60 s instead of failing quickly.
    db.SetBusyWait(50);
    db.Open(DbPath().c_str());
    Lock();
    EXPECT_TRUE(RaisesDb([&] { db.RunStatement("insert into t values (2);"); }, 5,
                         "SQLITE_BUSY[5]: database is locked"));
}

TEST_F(DbConnectionBusy, DefaultBusyWaitOutlastsABriefLock) {
    Lock();
    // The release needs a thread of its own because the test's thread is blocked inside
    // RunStatement. The holder is not used by both at once: the lock is taken before the thread
    // starts, and join comes before the test ends.
    std::thread releaser([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        Unlock();
    });
    EXPECT_EQ(db.RunStatement("insert into t values (2);"), 1);
    releaser.join();
    EXPECT_TRUE(notices.empty()) << "a brief lock passes without a word";
}

struct WaitingCallCase {
    const char* label;
    friend void PrintTo(const WaitingCallCase& c, std::ostream* os) { *os << c.label; }
    std::function<void(DbConnection&)> call;
};

class DbConnectionBusyCall : public DbConnectionBusy,
                             public ::testing::WithParamInterface<WaitingCallCase> {};

// The other program lets go half a second after the operator was told: the call goes on, and
// the notice is gone when it returns.
TEST_P(DbConnectionBusyCall, TellsTheOperatorAfterASecondAndGoesOnOnceReleased) {
    Lock();
    // Called from within the blocked call, so the lock can be released from here without a second
    // thread.
    onUpdate = [this](std::int64_t waitedMs) {
        if (waitedMs >= 1500 && holder.RunScalarQuery("select count(*) from t;") == 1) Unlock();
        return true;
    };
    GetParam().call(db);
    // A single notice serves the whole wait, however often it is updated, and it names the default
    // limit of 60 s.
    EXPECT_EQ(notices, std::vector<std::string>{NoticeText(60)});
    EXPECT_EQ(noticesShown, 0);
    ASSERT_FALSE(waited.empty());
    // The first update comes no earlier than one second into the wait, and the times passed on
    // must not run backwards.
    EXPECT_GE(waited.front(), 1000);
    EXPECT_TRUE(std::is_sorted(waited.begin(), waited.end()));
}

// Reading calls are here beside the writing ones because the exclusive lock blocks both, so each
// has to wait and tell the operator in the same way.
INSTANTIATE_TEST_SUITE_P(
    Calls, DbConnectionBusyCall,
    ::testing::Values(
        WaitingCallCase{"RunStatement",
                        [](DbConnection& db) { db.RunStatement("insert into t values (2);"); }},
        WaitingCallCase{"RunQuery", [](DbConnection& db) { db.RunQuery("select a from t;"); }},
        WaitingCallCase{
            "PreparedStatement",
            [](DbConnection& db) { db.PrepareStatement("insert into t values (2);").Execute(); }},
        WaitingCallCase{"LoadTable", [](DbConnection& db) { db.LoadTable("select a from t;"); }},
        WaitingCallCase{"HasTable", [](DbConnection& db) { db.HasTable("t"); }}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(DbConnectionBusy, CancelEndsTheWaitWithSqliteBusy) {
    Lock();
    int updates = 0;
    onUpdate = [&](std::int64_t) {
        // Had the cancel been ignored, the lock would go and the insert would succeed.
        if (++updates > 1) Unlock();
        return false;
    };
    EXPECT_TRUE(RaisesDb([&] { db.RunStatement("insert into t values (2);"); }, 5,
                         "SQLITE_BUSY[5]: database is locked"));
    // The first false must end the wait at once, without asking the operator again.
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(notices.size(), 1u);
    EXPECT_EQ(noticesShown, 0);
}

TEST_F(DbConnectionBusy, WaitThatOutlastsTheBusyWaitEndsWithSqliteBusyAndTheNoticeGoes) {
    // Long enough for the notice to appear after one second and short enough for the wait to run
    // out half a second later, while nobody cancels or releases the lock.
    db.SetBusyWait(1500);
    limit = 1500;
    Lock();
    EXPECT_TRUE(RaisesDb([&] { db.RunStatement("insert into t values (2);"); }, 5,
                         "SQLITE_BUSY[5]: database is locked"));
    // The notice gives whole seconds, so 1500 ms is announced as 1 s, while Update still receives
    // the exact limit of 1500.
    EXPECT_EQ(notices, std::vector<std::string>{NoticeText(1)});
    EXPECT_EQ(noticesShown, 0);
}

}  // namespace
