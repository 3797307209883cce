#include "db/DbBusyWait.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/WaitNotice.h"

namespace {

using Clock = std::chrono::steady_clock;

// A brief lock, the usual case, passes without a word.
constexpr auto kQuietWait = std::chrono::seconds(1);
// The longest sleep between retries: short enough that the lock is taken soon after it is
// released and that the GUI's notice answers its Cancel at once.
constexpr int kLongestSleepMs = 50;

// The wait of the call in progress on this thread; a call blocks its thread while it waits.
struct Wait {
    Clock::time_point start;
    bool told = false;
    std::unique_ptr<ProgressDisplay> notice;
};

thread_local Wait t_wait;

std::string NoticeText(const char* file, int limitMs) {
    return std::string("The database ") + (file && *file ? file : "file") +
           " is locked by another program; waiting for it to be released (at most " +
           std::to_string(limitMs / 1000) + " s).";
}

}  // namespace

DbBusyWait::~DbBusyWait() { t_wait = Wait{}; }

bool DbBusyWait::Retry(const char* file, int count, int limitMs) {
    const Clock::time_point now = Clock::now();
    if (count == 0) t_wait.start = now;
    const auto waited = now - t_wait.start;
    const auto waitedMs = std::chrono::duration_cast<std::chrono::milliseconds>(waited).count();
    if (waitedMs >= limitMs) return false;
    if (!t_wait.told && waited >= kQuietWait) {
        t_wait.told = true;
        t_wait.notice = ShowWaitNotice(NoticeText(file, limitMs));
    }
    if (t_wait.notice && !t_wait.notice->Update(waitedMs, limitMs)) return false;
    const auto sleepMs =
        std::min<long long>({1LL << std::min(count, 6), kLongestSleepMs, limitMs - waitedMs});
    std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
    return true;
}
