/*
 * Forks and runs a child program, reports how it ended, and can kill it a set time after a file
 * appears. A pid from Start is to be reaped once, either by Wait or by KillAfterFileAppears.
 */
#include "common/ChildProcess.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <thread>

pid_t Start(const std::vector<std::string>& args, const std::filesystem::path& folder) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(127);
        std::vector<char*> argv;
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails; _exit keeps the forked copy from running the parent's
        // exit handlers.
        _exit(127);
    }
    return pid;
}

Ending Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL,
            WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

void KillAfterFileAppears(pid_t pid, const std::filesystem::path& file,
                          std::chrono::microseconds delay) {
    int status = 0;
    bool ended = false;
    while (!std::filesystem::exists(file) && !ended) ended = waitpid(pid, &status, WNOHANG) == pid;
    // The loop has already reaped the child, so its pid may no longer be signalled or waited for.
    if (ended) return;
    std::this_thread::sleep_for(delay);
    kill(pid, SIGKILL);
    Wait(pid);
}
