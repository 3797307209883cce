// orvanta-cli: the face pipeline and training from the command line.
//
// Results go to standard output. Operator messages ("Training Done.", or what went wrong with a
// picture) go to standard error, one line each, so that standard output stays machine-readable.
// Exit codes: 0 success, 1 the work failed, 2 a wrong command line or results that could not be
// written to standard output; recognise has its own (0 a match, 1 no match, 2 an error).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include <opencv2/core/utils/logger.hpp>

#include "cli/SubCommand.h"
#include "cli/TerminalProgress.h"
#include "cli/WorkingFolder.h"
#include "db/DbException.h"
#include "platform/MessageBox.h"

namespace {

// Standard output was closed when the tool started.
bool g_outputClosed = false;

// A closed standard descriptor would be taken by the next file the tool opens (the cascade, a
// person's image), and what is meant for the terminal would go into that file. Each closed one
// is held by a device instead: standard output by /dev/full, so that what is written there fails
// as it would on the closed descriptor.
void HoldClosedDescriptors() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (fd == STDOUT_FILENO) g_outputClosed = true;
        // The lowest free descriptor, which is this one: the lower ones are open or held.
        ::open(fd == STDOUT_FILENO ? "/dev/full" : "/dev/null",
               (fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) | O_NOCTTY);
    }
}

// Flushes standard output and closes its descriptor. False when anything written there was lost;
// `reason` then says why, when that is still known (an earlier failed flush leaves no trace of its
// cause).
bool OutputArrived(std::string& reason) {
    // std::cout writes through stdout's buffer: its flush is the one that meets the error.
    errno = 0;
    const bool lost = !std::cout.flush() || std::fflush(stdout) != 0 || std::ferror(stdout);
    const int flushError = errno;
    // Closing the descriptor reports what the flush could not (a file on a network share). The
    // stream stays open, and empty, for the flushes at exit.
    const bool closed = ::close(STDOUT_FILENO) == 0;
    if (!lost && closed) return true;
    const int error = flushError != 0 ? flushError : errno;
    reason = g_outputClosed ? "standard output is closed" : error != 0 ? std::strerror(error) : "";
    return false;
}

std::string Overview() {
    std::string text = "usage: orvanta-cli COMMAND [ARGS...]\n\ncommands:\n";
    for (const SubCommand& command : SubCommands())
        text += "  " + command.name + " " + command.arguments +
                (command.alias.empty() ? "" : "  (also: " + command.alias + ")") + "\n";
    return text + "\n'orvanta-cli COMMAND --help' describes a command.\n";
}

// Runs the command. A database it could not use is an expected failure, told with the file: the
// working folder's face.db, the one database the commands open.
int RunCommand(const SubCommand& command, const CommandLine& args) {
    try {
        return command.run(args);
    } catch (const DbException& error) {
        TerminalProgress::Clear();
        std::cerr << DatabaseFailureText(WorkingLocations(args).dbPath, error) << "\n";
        return 1;
    }
}

int Run(const std::vector<std::string>& args) {
    if (args.empty() || args[0] == "--help") {
        (args.empty() ? std::cerr : std::cout) << Overview();
        return args.empty() ? 2 : 0;
    }
    const auto& commands = SubCommands();
    const auto command = std::find_if(commands.begin(), commands.end(), [&](const SubCommand& c) {
        return c.name == args[0] || c.alias == args[0];
    });
    if (command == commands.end()) {
        std::cerr << "orvanta-cli: unknown command " << args[0] << "\n\n" << Overview();
        return 2;
    }
    const std::string prefix = "orvanta-cli " + command->name + ": ";
    try {
        const CommandLine parsed(std::span<const std::string>(args).subspan(1), command->options);
        if (parsed.Has("help")) {
            std::cout << HelpText(*command);
            return 0;
        }
        return RunCommand(*command, parsed);
    } catch (const UsageError& error) {
        std::cerr << prefix << error.what() << "\n(see 'orvanta-cli " << command->name
                  << " --help')\n";
        return 2;
    } catch (const CommandFailure& error) {
        std::cerr << prefix << error.what() << "\n";
        return 1;
    } catch (const std::exception& error) {
        std::cerr << prefix << "unexpected error: " << error.what() << "\n";
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    HoldClosedDescriptors();
    // The tool says itself what went wrong with a file; OpenCV's own log lines would only repeat
    // it, in words meant for OpenCV's developers.
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    SetMessageBoxHandler([](const std::string& text) {
        TerminalProgress::Clear();
        std::cerr << text << '\n';
    });
    TerminalProgress::InstallIfTerminal();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int code = Run(args);
    // Results that did not arrive are a failure, whatever the command made of its work.
    if (std::string reason; !OutputArrived(reason)) {
        std::cerr << "orvanta-cli" << (args.empty() ? "" : " " + args[0])
                  << ": the results could not be written to standard output"
                  << (reason.empty() ? "" : ": " + reason) << "\n";
        return 2;
    }
    return code;
}
