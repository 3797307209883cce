#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

// How a child process ended.
struct Ending {
    bool killed = false;
    int exitCode = -1;
};

// Starts the program args[0] with its output thrown away, in folder when one is given.
pid_t Start(const std::vector<std::string>& args, const std::filesystem::path& folder = {});
// Waits for the child and tells how it ended.
Ending Wait(pid_t pid);
// Kills the child the delay after the file appears, unless it ends before; reaps it either way.
void KillAfterFileAppears(pid_t pid, const std::filesystem::path& file,
                          std::chrono::microseconds delay);
