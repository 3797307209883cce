#pragma once

#include <filesystem>
#include <string>
#include <vector>

// What one run of the built orvanta-cli gave.
struct CliRun {
    int exitCode;
    std::string out;
    std::string err;
};

// Runs the built tool in the folder with the arguments (no shell interprets them); its output
// is kept outside the folder, so the folder holds only what the tool wrote.
CliRun RunCli(const std::filesystem::path& folder, const std::vector<std::string>& args);
