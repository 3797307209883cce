#pragma once

#include <memory>
#include <string>

#include "platform/Progress.h"

// Tells the operator that an operation is waiting for something another program holds (a
// database file it has locked), and lets the operator stop waiting. The installed handler makes
// the notice's display, just as a progress handler does, so the GUI installs its progress
// dialog, whose Cancel ends the wait. Without a handler the text is written to standard error
// as one line and the wait cannot be cut short.
using WaitNoticeHandler = ProgressHandler;

// Installs a handler and returns the one it replaces. An empty handler restores the default.
WaitNoticeHandler SetWaitNoticeHandler(WaitNoticeHandler handler);

// Tells the operator the text. The display (empty when there is nothing to update) is updated
// with the time waited out of the longest wait, both in milliseconds; it returns false once the
// operator asks to stop waiting. The caller destroys it when the wait ends, however it ends.
std::unique_ptr<ProgressDisplay> ShowWaitNotice(const std::string& text);
