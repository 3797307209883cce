/*
 * Draws a progress bar on standard error by rewriting a single terminal line. Update stores the
 * counts and decides whether Draw runs; Clear wipes the line if s_shown says one is there.
 * Displays nest: each puts the one before it back when destroyed, so they must end in reverse
 * order of creation.
 */
#include "cli/TerminalProgress.h"

#include <unistd.h>

#include <cstdio>

namespace {

constexpr auto kDelay = std::chrono::milliseconds(500);
constexpr auto kRedraw = std::chrono::milliseconds(100);
constexpr std::int64_t kBarWidth = 30;

}  // namespace

TerminalProgress::TerminalProgress(std::string what)
    : m_what(std::move(what)), m_previous(s_current) {
    Clear();
    s_current = this;
}

TerminalProgress::~TerminalProgress() {
    Clear();
    s_current = m_previous;
}

bool TerminalProgress::Update(std::int64_t done, std::int64_t total) {
    m_done = done;
    m_total = total;
    const auto now = std::chrono::steady_clock::now();
    // Reaching the total skips the redraw interval but not the initial delay, so an operation done
    // within 500 ms draws nothing.
    if (now - m_start >= kDelay && (now - m_drawn >= kRedraw || done == total)) {
        m_drawn = now;
        Draw();
    }
    return true;
}

void TerminalProgress::Draw() {
    // Multiplies before dividing, or integer division would give 0 until the end: 30 * 5000 /
    // 10000 fills 15 places.
    const std::int64_t filled = m_total > 0 ? kBarWidth * m_done / m_total : 0;
    const std::string bar = std::string(filled, '#') + std::string(kBarWidth - filled, ' ');
    // The report on standard output goes first, so that it is not drawn over.
    std::fflush(stdout);
    std::fprintf(stderr, "\r\033[K%s [%s] %lld/%lld", m_what.c_str(), bar.c_str(),
                 static_cast<long long>(m_done), static_cast<long long>(m_total));
    std::fflush(stderr);
    s_shown = true;
}

void TerminalProgress::InstallIfTerminal() {
    if (!isatty(STDERR_FILENO)) return;
    SetProgressHandler([](const std::string& what) -> std::unique_ptr<ProgressDisplay> {
        return std::make_unique<TerminalProgress>(what);
    });
}

void TerminalProgress::Clear() {
    if (!s_shown) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    s_shown = false;
}
