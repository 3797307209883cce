/*
 * Checks that a statement blocked by another connection's lock brings up the progress dialog and
 * fails with SQLITE_BUSY once Cancel is clicked. The blocked call occupies the test's own thread,
 * so a timer plays the operator: it fires while the wait processes events, reads the label and
 * clicks the button. The lock is then released and the same insert is run again.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include "common/VisibleProgressDialog.h"
#include "db/DbTestSupport.h"
#include "platform/QtProgressDialog.h"
#include "platform/WaitNotice.h"

namespace {

// The GUI's notice of a locked database is its progress dialog; its Cancel ends the wait.
TEST(BusyWaitQt, ProgressDialogSaysTheDatabaseIsLockedAndCancelEndsTheWait) {
    TempDir dir;
    DbConnection db;
    db.Open(dir.File("face.db").c_str());
    db.RunStatement("create table t (a integer);");
    DbConnection holder;
    holder.Open(dir.File("face.db").c_str());
    holder.RunStatement("begin exclusive; insert into t values (1);");
    const WaitNoticeHandler previous = SetWaitNoticeHandler(ShowQtProgress);

    QString shown;
    QTimer operatorClicks;
    QObject::connect(&operatorClicks, &QTimer::timeout, [&] {
        // A filled shown marks the click as done, so later ticks leave the dialog alone. Before
        // the dialog is visible a tick does nothing.
        if (QProgressDialog* dialog = VisibleProgressDialog(); dialog && shown.isEmpty()) {
            shown = dialog->labelText();
            dialog->findChild<QPushButton*>()->click();
        }
    });
    operatorClicks.start(50);
    EXPECT_TRUE(RaisesDb([&] { db.RunStatement("insert into t values (2);"); }, 5,
                         "SQLITE_BUSY[5]: database is locked"));
    operatorClicks.stop();
    SetWaitNoticeHandler(previous);

    EXPECT_TRUE(shown.contains("is locked by another program; waiting for it"))
        << shown.toStdString();
    EXPECT_EQ(VisibleProgressDialog(), nullptr) << "the dialog goes with the wait";
    holder.RunStatement("commit;");
    // The cancelled insert must leave the connection usable: with the lock gone it changes one
    // row.
    EXPECT_EQ(db.RunStatement("insert into t values (2);"), 1);
}

}  // namespace
