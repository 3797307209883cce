/*
 * Checks in real time that the progress dialog stays hidden for short operations, appears for
 * longer ones and passes on a cancel. The timings lie on both sides of the half-second delay, at
 * 200 and 700 milliseconds.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>

#include "common/VisibleProgressDialog.h"
#include "platform/QtProgressDialog.h"

namespace {

// Reports as a long operation does, for the given time.
bool ReportFor(ProgressDisplay& display, std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    bool going = true;
    for (int done = 0; going && std::chrono::steady_clock::now() < end; ++done) {
        // The count runs from 0 to 99 and starts over, so it does not reach the total, which would
        // mean a finished operation.
        going = display.Update(done % 100, 100);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return going;
}

TEST(QtProgressDialog, ShortOperationShowsNothing) {
    auto display = ShowQtProgress("Comparing the face");
    EXPECT_TRUE(ReportFor(*display, std::chrono::milliseconds(200)));
    EXPECT_EQ(VisibleProgressDialog(), nullptr);
}

TEST(QtProgressDialog, AppearsAfterHalfASecondAndCancelEndsIt) {
    auto display = ShowQtProgress("Comparing the face");
    EXPECT_TRUE(ReportFor(*display, std::chrono::milliseconds(700)));
    QProgressDialog* dialog = VisibleProgressDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->labelText(), "Comparing the face");

    dialog->findChild<QPushButton*>()->click();
    // False means that an update reported the cancel; running out of time would give true.
    EXPECT_FALSE(ReportFor(*display, std::chrono::milliseconds(100)));
    display.reset();
    EXPECT_EQ(VisibleProgressDialog(), nullptr) << "the dialog goes with its operation";
}

}  // namespace
