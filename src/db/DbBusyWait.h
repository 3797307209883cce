#pragma once

// How a connection waits for a lock that another program holds on its database file. SQLite
// retries for up to the connection's busy wait; once a wait has lasted a second the operator is
// told (ShowWaitNotice), and a cancel from the operator ends the wait at once, so the call fails
// with SQLITE_BUSY as it does when the busy wait runs out.
//
// One lives around every SQLite call that may wait (step, exec, prepare, get_table), on the
// thread that makes the call; the notice of a wait inside the call goes when the scope does:
//
//     const DbBusyWait waiting;
//     const int result = sqlite3_step(stmt);
class DbBusyWait {
public:
    DbBusyWait() = default;
    ~DbBusyWait();
    DbBusyWait(const DbBusyWait&) = delete;
    DbBusyWait& operator=(const DbBusyWait&) = delete;

    // One retry of SQLite's busy handler for the file (count: retries before this one in this
    // wait). Sleeps a little and returns true to try again; false once limitMs have passed or
    // the operator has cancelled.
    static bool Retry(const char* file, int count, int limitMs);
};
