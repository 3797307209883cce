#pragma once

#include <string>
#include <vector>

#include "cli/CommandLine.h"

// One sub-command of orvanta-cli. Each lives in a file of its own and is listed once in
// SubCommands.cpp.
struct SubCommand {
    std::string name;
    std::string arguments;  // the positional arguments, as shown in the usage line
    std::string summary;
    std::vector<OptionSpec> options;
    // Runs with parsed arguments and returns the exit code (0 on success); throws UsageError
    // or CommandFailure.
    int (*run)(const CommandLine& args);
    std::string alias = {};  // another name the command answers to; empty when none
};

const std::vector<SubCommand>& SubCommands();

// The help text of a sub-command: usage line, summary and options.
std::string HelpText(const SubCommand& command);

SubCommand FacesCommand();
SubCommand TrainCommand();
SubCommand EnrolCommand();
SubCommand EnrolFolderCommand();
SubCommand RecogniseCommand();
SubCommand ListCommand();
SubCommand DeleteCommand();
SubCommand EditCommand();
SubCommand ExportCommand();
SubCommand ImportCommand();
