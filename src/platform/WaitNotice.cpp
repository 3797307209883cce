/*
 * Sends a wait notice to the single installed handler, held in a function-local static so it is
 * constructed on first use, or else to standard error.
 */
#include "platform/WaitNotice.h"

#include <iostream>
#include <utility>

namespace {

WaitNoticeHandler& CurrentHandler() {
    static WaitNoticeHandler handler;
    return handler;
}

}  // namespace

WaitNoticeHandler SetWaitNoticeHandler(WaitNoticeHandler handler) {
    return std::exchange(CurrentHandler(), std::move(handler));
}

std::unique_ptr<ProgressDisplay> ShowWaitNotice(const std::string& text) {
    if (const WaitNoticeHandler& handler = CurrentHandler()) return handler(text);
    std::cerr << text << '\n';
    return nullptr;
}
