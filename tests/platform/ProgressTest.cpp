/*
 * Checks how a progress scope opens a display through the global handler, forwards reports to it
 * and remembers a cancel. A recording display writes what happens to it into a log owned by the
 * test, so the log can still be read after the display is gone. Tests that install a handler
 * remove it again, since it refers to that local log.
 */
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "platform/Progress.h"

namespace {

// A display that records its updates and asks to cancel from the given update on (0: never).
struct Log {
    std::vector<std::pair<std::int64_t, std::int64_t>> updates;
    std::vector<std::string> opened;
    int closed = 0;
};

class RecordingDisplay : public ProgressDisplay {
public:
    RecordingDisplay(Log& log, size_t cancelAt) : m_log(log), m_cancelAt(cancelAt) {}
    // Counted in the destructor, so the log shows when the scope lets go of its display.
    ~RecordingDisplay() override { ++m_log.closed; }
    bool Update(std::int64_t done, std::int64_t total) override {
        m_log.updates.emplace_back(done, total);
        // The size already includes this update. With cancelAt 2 the first gives 1 < 2 and goes
        // on, the second gives 2 < 2 and cancels.
        return m_cancelAt == 0 || m_log.updates.size() < m_cancelAt;
    }

private:
    Log& m_log;
    size_t m_cancelAt;
};

// The handler keeps a reference to the log, which must outlive both the handler and the displays
// it makes.
ProgressHandler Recording(Log& log, size_t cancelAt = 0) {
    return [&log, cancelAt](const std::string& what) {
        log.opened.push_back(what);
        return std::make_unique<RecordingDisplay>(log, cancelAt);
    };
}

TEST(Progress, WithoutHandlerNothingIsShownAndNothingCancelled) {
    ProgressScope progress("Comparing");
    EXPECT_TRUE(progress.Report(0, 10));
    EXPECT_TRUE(progress.Report(10, 10));
    EXPECT_FALSE(progress.Cancelled());
}

TEST(Progress, HandlerSeesOneDisplayPerScopeWithEveryUpdate) {
    Log log;
    SetProgressHandler(Recording(log));
    {
        ProgressScope progress("Comparing the face");
        EXPECT_TRUE(progress.Report(1, 3));
        EXPECT_TRUE(progress.Report(3, 3));
        EXPECT_EQ(log.closed, 0);
    }
    EXPECT_EQ(log.opened, std::vector<std::string>{"Comparing the face"});
    EXPECT_EQ(log.updates, (decltype(log.updates){{1, 3}, {3, 3}}));
    EXPECT_EQ(log.closed, 1) << "the display vanishes with its operation";
    SetProgressHandler(nullptr);
}

TEST(Progress, CancelStaysCancelledWithoutAskingTheDisplayAgain) {
    Log log;
    SetProgressHandler(Recording(log, 2));
    ProgressScope progress("Comparing");
    EXPECT_TRUE(progress.Report(1, 9));
    EXPECT_FALSE(progress.Report(2, 9));
    EXPECT_FALSE(progress.Report(3, 9));
    EXPECT_TRUE(progress.Cancelled());
    // The third report was answered by the scope itself and did not reach the display.
    EXPECT_EQ(log.updates.size(), 2u);
    SetProgressHandler(nullptr);
}

TEST(Progress, SetHandlerReturnsThePreviousOneAndEmptyRestoresTheDefault) {
    Log log;
    // An empty handler converts to false, so this also requires that earlier tests left none
    // installed.
    EXPECT_FALSE(SetProgressHandler(Recording(log)));
    EXPECT_TRUE(SetProgressHandler(nullptr));
    ProgressScope progress("Comparing");
    EXPECT_TRUE(progress.Report(1, 1));
    EXPECT_TRUE(log.opened.empty());
}

}  // namespace
