#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Progress of one long operation, shown to the operator by the installed handler: a progress
// dialog with Cancel in the GUI, a bar on standard error in the command-line tool. Without a
// handler nothing is shown and nothing is ever cancelled.

// The display of one operation's progress. The handler makes it when the operation starts; it is
// destroyed when the operation ends, finished or cancelled, and must then vanish.
class ProgressDisplay {
public:
    virtual ~ProgressDisplay() = default;
    // done of total units are finished, 0 <= done <= total. Called as often as the operation
    // likes, so the display decides itself when to redraw (and the GUI's when to appear at
    // all). Returns false when the operator has asked to cancel.
    virtual bool Update(std::int64_t done, std::int64_t total) = 0;
};

// Makes the display for an operation described by the text (what is being done, for the
// operator). An empty result shows nothing.
using ProgressHandler = std::function<std::unique_ptr<ProgressDisplay>(const std::string& what)>;

// Installs a handler and returns the one it replaces. An empty handler restores the default,
// which shows nothing.
ProgressHandler SetProgressHandler(ProgressHandler handler);

// One long operation's progress, from construction to destruction:
//
//     ProgressScope progress("Comparing the face with 10000 persons");
//     for (std::int64_t done = 0; done < total; ++done) {
//         Work(done);
//         if (!progress.Report(done + 1, total)) return Cancelled();  // report nothing
//     }
//
// Construct, report and destroy it on the thread that started the operation (in the GUI the GUI
// thread: the display runs the event loop inside Report, so the windows stay alive). Once Report
// has returned false it keeps returning false; the operation should stop soon and leave no
// result behind.
class ProgressScope {
public:
    explicit ProgressScope(const std::string& what);
    ~ProgressScope();
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

    // Shows done of total; false once the operator has cancelled.
    bool Report(std::int64_t done, std::int64_t total);
    bool Cancelled() const { return m_cancelled; }

private:
    std::unique_ptr<ProgressDisplay> m_display;
    bool m_cancelled = false;
};
