#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/Progress.h"

// The command-line tool's progress display: one line on standard error, redrawn in place,
//
//     Comparing the face with 10000 persons [##########          ] 5000/10000
//
// It appears only once the operation has run for half a second, and erases itself when the
// operation ends. Installed only when standard error is a terminal, so that redirected output
// never holds it.
class TerminalProgress : public ProgressDisplay {
public:
    explicit TerminalProgress(std::string what);
    ~TerminalProgress() override;
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    // Never cancels: the operator stops the tool with Ctrl-C.
    bool Update(std::int64_t done, std::int64_t total) override;

    // Installs the progress handler when standard error is a terminal.
    static void InstallIfTerminal();
    // Erases the line shown now, if any, so that a report line can be printed on the terminal;
    // the next Update draws it again.
    static void Clear();

private:
    void Draw();

    std::string m_what;
    std::int64_t m_done = 0;
    std::int64_t m_total = 0;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point m_drawn{};
    TerminalProgress* m_previous;  // the display this one covers while it lives

    static inline TerminalProgress* s_current = nullptr;
    static inline bool s_shown = false;  // the current display's line is on the terminal
};
