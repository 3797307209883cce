/*
 * Runs ParallelFor over items that count their own runs, and checks that each is done once, that
 * an exception reaches the caller, and that a progress display can stop the run. The result is
 * true when the run completes and false when the display cancels it. Counters are atomic because
 * items may run on several threads at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/Progress.h"
#include "recognition/ParallelFor.h"

namespace {

TEST(ParallelFor, RunsEveryItemOnce) {
    // With no items the run must still return true; the larger counts give several threads
    // something to share.
    for (const size_t count : {0u, 1u, 2u, 63u, 1000u, 100001u}) {
        std::vector<std::atomic<int>> runs(count);
        EXPECT_TRUE(ParallelFor(
            count, [&](size_t i) { ++runs[i]; }, nullptr));
        for (size_t i = 0; i < count; ++i) ASSERT_EQ(runs[i], 1) << i << " of " << count;
    }
}

// The threads that help are shared by every run: runs started at once on several threads, and
// runs started from inside a run's item, each still do every item once.
TEST(ParallelFor, ConcurrentAndNestedRunsDoEveryItemOnce) {
    constexpr size_t kOuter = 300, kInner = 50;
    std::vector<std::vector<std::atomic<int>>> runs(4);
    // Atomics can be neither copied nor moved, so each vector is built at full size and then moved
    // in whole.
    for (auto& counts : runs) counts = std::vector<std::atomic<int>>(kOuter * kInner);
    std::vector<std::thread> callers;
    for (auto& counts : runs) {
        callers.emplace_back([&counts] {
            EXPECT_TRUE(ParallelFor(
                kOuter,
                [&](size_t i) {
                    // Each pair of items has its own slot: i = 2, k = 3 counts in 103. The inner
                    // run must end before the outer item returns, since its lambda holds i by
                    // reference.
                    ParallelFor(
                        kInner, [&](size_t k) { ++counts[i * kInner + k]; }, nullptr);
                },
                nullptr));
        });
    }
    for (std::thread& caller : callers) caller.join();
    for (const auto& counts : runs)
        for (const std::atomic<int>& count : counts) ASSERT_EQ(count, 1);
}

TEST(ParallelFor, ExceptionLeavesOnTheCallingThreadAfterAllStopped) {
    std::atomic<int> running{0};
    EXPECT_THROW(ParallelFor(
                     10000,
                     [&](size_t i) {
                         ++running;
                         // The throw skips the decrement below, so this item leaves 1 behind. A
                         // higher count afterwards would mean that ParallelFor returned while
                         // other items were still running.
                         if (i == 5000) throw std::runtime_error("broken");
                         --running;
                     },
                     nullptr),
                 std::runtime_error);
    EXPECT_EQ(running, 1) << "only the throwing item was left unfinished";
}

// Cancels at the first report, which only the calling thread makes.
struct CancelAtOnce : ProgressDisplay {
    explicit CancelAtOnce(std::atomic<bool>& cancelled) : m_cancelled(cancelled) {}
    bool Update(std::int64_t, std::int64_t) override {
        m_cancelled = true;
        // False asks the run to stop; the flag set before it releases the items waiting in the
        // test below.
        return false;
    }
    std::atomic<bool>& m_cancelled;
};

TEST(ParallelFor, CancelledProgressLeavesTheRestUndone) {
    std::atomic<bool> cancelled{false};
    SetProgressHandler(
        [&](const std::string&) { return std::make_unique<CancelAtOnce>(cancelled); });
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<size_t> done{0};
    {
        ProgressScope progress("Working");
        EXPECT_FALSE(ParallelFor(
            100000,
            [&](size_t) {
                // The other threads wait for the cancel, so that only the items begun by then
                // are done, however the threads are scheduled.
                while (std::this_thread::get_id() != caller && !cancelled)
                    std::this_thread::yield();
                ++done;
            },
            &progress));
    }
    // The handler holds the local flag by reference, so it must be gone before the test returns.
    SetProgressHandler(nullptr);
    EXPECT_TRUE(cancelled) << "the calling thread reported";
    // How many items were done depends on timing, so the test asks just that some were left.
    EXPECT_LT(done, 100000u);
}

TEST(ParallelFor, RunTooShortForAReportIsReportedAtTheEnd) {
    std::atomic<bool> cancelled{false};
    SetProgressHandler(
        [&](const std::string&) { return std::make_unique<CancelAtOnce>(cancelled); });
    {
        ProgressScope progress("Working");
        // The single item does run, yet the result is false, because the report made at the end is
        // refused.
        EXPECT_FALSE(ParallelFor(
            1, [](size_t) {}, &progress));
    }
    SetProgressHandler(nullptr);
    EXPECT_TRUE(cancelled);
}

TEST(ParallelFor, UsesTheCoresItMayRunOn) { EXPECT_GE(UsableCores(), 1); }

}  // namespace
