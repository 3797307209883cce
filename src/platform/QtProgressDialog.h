#pragma once

#include <memory>
#include <string>

#include "platform/Progress.h"

// The GUI's progress handler. For the first half second it shows nothing and lets Qt paint, but
// holds back the operator's input, so the command that is running cannot be started again. Then
// a QProgressDialog with Cancel appears, window-modal over the running dialog, and every update
// lets the operator's input through to it.
std::unique_ptr<ProgressDisplay> ShowQtProgress(const std::string& what);
