/*
 * Makes names for cache temporaries and sweeps away abandoned ones. Both sides share
 * kTemporaryMark and the PID-RAND form: WriterOf parses the process id back out of a name, and
 * Stale weighs it with the file's type and age before the sweep unlinks anything.
 */
#include "persons/CacheTemporaries.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <random>

namespace {

constexpr const char* kTemporaryMark = ".tmp-";
constexpr std::time_t kAbandonedAfterSeconds = 10 * 60;

bool AllDigits(const std::string& text, std::size_t maxLength) {
    return !text.empty() && text.size() <= maxLength &&
           text.find_first_not_of("0123456789") == std::string::npos;
}

// The writer's process id of a temporary's name ("recognition.cache.tmp-PID-RAND"), or 0 when the
// name is not one.
pid_t WriterOf(const std::string& name, const std::string& prefix) {
    if (name.compare(0, prefix.size(), prefix) != 0) return 0;
    const std::string rest = name.substr(prefix.size());
    // "812-77" gives pid 812; "812-77-x" also splits at the first dash, but "77-x" is not all
    // digits, so the name is refused.
    const std::size_t dash = rest.find('-');
    if (dash == std::string::npos) return 0;
    const std::string pid = rest.substr(0, dash), random = rest.substr(dash + 1);
    // Process ids fit in nine digits on Linux; the random part is an unsigned 32-bit number.
    if (!AllDigits(pid, 9) || !AllDigits(random, 10)) return 0;
    // Nine digits at most, so stol cannot overflow and the value fits pid_t.
    return static_cast<pid_t>(std::stol(pid));
}

bool Stale(const std::string& path, pid_t writer) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    // Zero marks a foreign name. Without this line kill(0, 0) would test our own process group,
    // and an unrelated file would be removed for its age alone.
    if (writer <= 0) return false;
    // Signal 0 only tests for existence. EPERM means that the process lives under another user, so
    // only ESRCH counts as gone.
    const bool writerGone = ::kill(writer, 0) != 0 && errno == ESRCH;
    return writerGone || std::time(nullptr) - status.st_mtime > kAbandonedAfterSeconds;
}

}  // namespace

std::string NewCacheTemporaryPath(const std::string& cachePath) {
    return cachePath + kTemporaryMark + std::to_string(::getpid()) + "-" +
           std::to_string(std::random_device{}());
}

void RemoveStaleCacheTemporaries(const std::string& cachePath) {
    const std::filesystem::path cache(cachePath);
    const std::string prefix = cache.filename().string() + kTemporaryMark;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(cache.parent_path(), error), end;
         !error && entry != end; entry.increment(error)) {
        const std::string path = entry->path().string();
        if (Stale(path, WriterOf(entry->path().filename().string(), prefix)))
            ::unlink(path.c_str());
    }
}
