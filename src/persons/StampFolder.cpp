/*
 * Stamps files by name relative to one folder descriptor that lives as long as the object. A
 * failed open leaves the descriptor negative, and each later stamp then comes back empty.
 */
#include "persons/StampFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<std::atomic<std::int64_t>*> g_stampCounter{nullptr};

}  // namespace

StampFolder::StampFolder(const std::string& path)
    : m_folder(open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}

StampFolder::~StampFolder() {
    if (m_folder >= 0) close(m_folder);
}

std::optional<FileStamp> StampFolder::Stamp(const std::string& name, bool* otherNames) const {
    if (std::atomic<std::int64_t>* counter = g_stampCounter.load(std::memory_order_relaxed))
        ++*counter;
    struct stat status {};
    if (m_folder < 0 || fstatat(m_folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    const bool link = S_ISLNK(status.st_mode);
    // The file a link names is the one read.
    if (link && fstatat(m_folder, name.c_str(), &status, 0) != 0) return std::nullopt;
    // The link count includes this name, so 1 means no other hard link; a symbolic link gives true
    // whatever its target's count.
    if (otherNames) *otherNames = link || status.st_nlink > 1;
    return StampOf(status);
}

void StampFolder::CountStampsInto(std::atomic<std::int64_t>* counter) {
    g_stampCounter.store(counter, std::memory_order_relaxed);
}
