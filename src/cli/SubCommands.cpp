/*
 * Gathers the sub-commands into one table, built on the first call and kept until exit so that
 * references into it stay valid, and writes a command's help from the option list stored with it.
 */
#include "cli/SubCommand.h"

const std::vector<SubCommand>& SubCommands() {
    static const std::vector<SubCommand> commands = {
        FacesCommand(), TrainCommand(),  EnrolCommand(), EnrolFolderCommand(), RecogniseCommand(),
        ListCommand(),  DeleteCommand(), EditCommand(),  ExportCommand(),      ImportCommand()};
    return commands;
}

std::string HelpText(const SubCommand& command) {
    std::string text = "usage: orvanta-cli " + command.name + " " + command.arguments;
    for (const OptionSpec& option : command.options) {
        text += " [--" + option.name;
        if (!option.valueName.empty()) text += " " + option.valueName;
        text += "]";
    }
    text += "\n\n" + command.summary + "\n\noptions:\n";
    for (const OptionSpec& option : command.options) {
        std::string left = "--" + option.name;
        if (!option.valueName.empty()) left += " " + option.valueName;
        // Pads the left part to 16 columns: "--data DIR" has 10 characters and gets 6 spaces. From
        // 16 characters on, one space still separates the help.
        text += "  " + left + std::string(left.size() < 16 ? 16 - left.size() : 1, ' ') +
                option.help + "\n";
    }
    text += "  --help          show this help\n";
    return text;
}
