/*
 * Builds one shell command that enters the folder and runs the tool, then reads back the two files
 * its output went to. Those files are shared by the calls and overwritten by the next run.
 */
#include "common/CliRun.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "common/TempDir.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    // A quote cannot be escaped inside single quotes, so it closes them, adds \' and reopens: a'b
    // becomes 'a'\''b'.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

CliRun RunCli(const std::filesystem::path& folder, const std::vector<std::string>& args) {
    static TempDir outputs;
    std::string command = "cd " + Quoted(folder.string()) + " && " + Quoted(ORVANTA_CLI);
    for (const std::string& arg : args) command += " " + Quoted(arg);
    command += " >" + Quoted(outputs.File("out")) + " 2>" + Quoted(outputs.File("err"));
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(outputs.File("out")),
            ReadFile(outputs.File("err"))};
}
