#pragma once

#include <memory>
#include <string>

#include "platform/Progress.h"

// A progress handler whose every display cancels at its first update, as an operator pressing
// Cancel at once would.
inline ProgressHandler CancellingProgress() {
    return [](const std::string&) {
        struct Cancelling : ProgressDisplay {
            bool Update(std::int64_t, std::int64_t) override { return false; }
        };
        return std::make_unique<Cancelling>();
    };
}
