#include "recognition/ParallelFor.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Progress.h"

int UsableCores() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof(cores), &cores) != 0) return 1;
    return std::max(1, CPU_COUNT(&cores));
}

namespace {

// How long the calling thread waits for the others between two progress reports.
constexpr auto kReportInterval = std::chrono::milliseconds(20);

class Run {
public:
    Run(std::size_t count, const std::function<void(std::size_t)>& body, std::size_t threads)
        : m_count(count),
          m_body(body),
          // Small enough that the calling thread reports often, large enough to cost nothing.
          m_chunk(std::clamp<std::size_t>(count / (threads * 64), 1, 64)),
          m_running(threads) {}

    // Takes chunks until none is left or the run stops.
    void Work(ProgressScope* progress) {
        for (;;) {
            if (m_stop) break;
            const std::size_t begin = m_next.fetch_add(m_chunk);
            if (begin >= m_count) break;
            const std::size_t end = std::min(m_count, begin + m_chunk);
            try {
                for (std::size_t i = begin; i < end; ++i) m_body(i);
            } catch (...) {
                const std::lock_guard lock(m_mutex);
                if (!m_failure) m_failure = std::current_exception();
                m_stop = true;
                break;
            }
            m_done += end - begin;
            if (progress) Report(*progress);
        }
        const std::lock_guard lock(m_mutex);
        if (--m_running == 0) m_finished.notify_all();
    }

    // The calling thread, once it has no chunk left: reports until the others are done.
    void WaitReporting(ProgressScope* progress) {
        std::unique_lock lock(m_mutex);
        while (m_running > 0) {
            m_finished.wait_for(lock, kReportInterval);
            if (progress && m_running > 0) {
                lock.unlock();
                Report(*progress);
                lock.lock();
            }
        }
    }

    void ReportDone(ProgressScope& progress) {
        if (!m_cancelled) Report(progress);
    }
    bool Cancelled() const { return m_cancelled; }
    void RethrowFailure() const {
        if (m_failure) std::rethrow_exception(m_failure);
    }

private:
    void Report(ProgressScope& progress) {
        if (!progress.Report(static_cast<std::int64_t>(m_done),
                             static_cast<std::int64_t>(m_count))) {
            m_cancelled = true;
            m_stop = true;
        }
    }

    const std::size_t m_count;
    const std::function<void(std::size_t)>& m_body;
    const std::size_t m_chunk;
    std::atomic<std::size_t> m_next{0};
    std::atomic<std::size_t> m_done{0};
    std::atomic<bool> m_stop{false};
    bool m_cancelled = false;  // written by the calling thread only
    std::mutex m_mutex;
    std::condition_variable m_finished;
    std::size_t m_running;
    std::exception_ptr m_failure;
};

}  // namespace

bool ParallelFor(std::size_t count, const std::function<void(std::size_t)>& body,
                 ProgressScope* progress) {
    if (count == 0) return true;
    const std::size_t threads = std::min<std::size_t>(UsableCores(), count);
    Run run(count, body, threads);
    {
        std::vector<std::jthread> others;
        for (std::size_t t = 1; t < threads; ++t)
            others.emplace_back([&run] { run.Work(nullptr); });
        run.Work(progress);
        run.WaitReporting(progress);
    }
    // Once more at the end: a run that the other threads finished before the calling thread
    // reported can still be cancelled, and the display sees the whole count done.
    if (progress) run.ReportDone(*progress);
    run.RethrowFailure();
    return !run.Cancelled();
}
