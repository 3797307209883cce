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
          m_chunk(std::clamp<std::size_t>(count / (threads * 64), 1, 64)) {}

    // A helper thread is about to Work on the run; the run then lasts until it has.
    void Join() {
        const std::lock_guard lock(m_mutex);
        ++m_running;
    }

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
    std::size_t m_running = 1;  // the calling thread and the helpers that joined
    std::exception_ptr m_failure;
};

// Threads kept for the process's life, so that a run starts without creating any: each idle one
// helps the oldest run that still wants helpers.
class Helpers {
public:
    static Helpers& Shared() {
        // Never destroyed: the threads wait for work until the process ends.
        static Helpers* const helpers = new Helpers(UsableCores() - 1);
        return *helpers;
    }

    // Lets up to `wanted` helpers join the run until it is withdrawn.
    void Offer(Run& run, std::size_t wanted) {
        if (wanted == 0 || m_threads.empty()) return;
        {
            const std::lock_guard lock(m_mutex);
            m_offers.push_back({&run, wanted});
        }
        m_offered.notify_all();
    }
    // Lets no more helpers join; those that have are waited for by the run itself.
    void Withdraw(Run& run) {
        const std::lock_guard lock(m_mutex);
        std::erase_if(m_offers, [&](const Offered& offer) { return offer.run == &run; });
    }

private:
    struct Offered {
        Run* run;
        std::size_t wanted;
    };

    explicit Helpers(int count) {
        for (int t = 0; t < count; ++t) m_threads.emplace_back([this] { Serve(); });
    }

    void Serve() {
        for (;;) {
            Run* run = nullptr;
            {
                std::unique_lock lock(m_mutex);
                m_offered.wait(lock, [&] { return !m_offers.empty(); });
                Offered& offer = m_offers.front();
                run = offer.run;
                // Joined while the offer stands, so the run cannot end before this helper has
                // worked on it.
                run->Join();
                if (--offer.wanted == 0) m_offers.erase(m_offers.begin());
            }
            run->Work(nullptr);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_offered;
    std::vector<Offered> m_offers;
    std::vector<std::thread> m_threads;
};

}  // namespace

bool ParallelFor(std::size_t count, const std::function<void(std::size_t)>& body,
                 ProgressScope* progress) {
    if (count == 0) return true;
    const std::size_t threads = std::min<std::size_t>(UsableCores(), count);
    Run run(count, body, threads);
    Helpers& helpers = Helpers::Shared();
    helpers.Offer(run, threads - 1);
    run.Work(progress);
    helpers.Withdraw(run);
    run.WaitReporting(progress);
    // Once more at the end: a run that the other threads finished before the calling thread
    // reported can still be cancelled, and the display sees the whole count done.
    if (progress) run.ReportDone(*progress);
    run.RethrowFailure();
    return !run.Cancelled();
}
