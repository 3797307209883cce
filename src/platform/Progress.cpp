/*
 * Connects a long operation to the display made by the installed handler.
 */
#include "platform/Progress.h"

#include <utility>

namespace {

ProgressHandler& CurrentHandler() {
    static ProgressHandler handler;
    return handler;
}

}  // namespace

ProgressHandler SetProgressHandler(ProgressHandler handler) {
    return std::exchange(CurrentHandler(), std::move(handler));
}

ProgressScope::ProgressScope(const std::string& what) {
    if (const ProgressHandler& handler = CurrentHandler()) m_display = handler(what);
}

ProgressScope::~ProgressScope() = default;

bool ProgressScope::Report(std::int64_t done, std::int64_t total) {
    // After a cancel, the first test skips Update, so the answer stays false. Without a display
    // nothing can cancel, and Report returns true.
    if (!m_cancelled && m_display && !m_display->Update(done, total)) m_cancelled = true;
    return !m_cancelled;
}
