// orvanta-cli: the face pipeline and training from the command line.
//
// Results go to standard output. Operator messages ("Training Done.", or what went wrong with a
// picture) go to standard error, one line each, so that standard output stays machine-readable.
// Exit codes: 0 success, 1 the work failed, 2 a wrong command line; recognise has its own (0 a
// match, 1 no match, 2 an error).
#include <algorithm>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include <opencv2/core/utils/logger.hpp>

#include "cli/SubCommand.h"
#include "cli/TerminalProgress.h"
#include "platform/MessageBox.h"

namespace {

std::string Overview() {
    std::string text = "usage: orvanta-cli COMMAND [ARGS...]\n\ncommands:\n";
    for (const SubCommand& command : SubCommands())
        text += "  " + command.name + " " + command.arguments +
                (command.alias.empty() ? "" : "  (also: " + command.alias + ")") + "\n";
    return text + "\n'orvanta-cli COMMAND --help' describes a command.\n";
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
        return command->run(parsed);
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
    // The tool says itself what went wrong with a file; OpenCV's own warnings would only repeat it.
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_ERROR);
    SetMessageBoxHandler([](const std::string& text) {
        TerminalProgress::Clear();
        std::cerr << text << '\n';
    });
    TerminalProgress::InstallIfTerminal();
    return Run(std::vector<std::string>(argv + 1, argv + argc));
}
