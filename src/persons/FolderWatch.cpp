#include "persons/FolderWatch.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <unordered_map>

namespace {

constexpr std::uint32_t kFileEvents =
    IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
// The folder itself gone from where it was watched, or the watch ended (IN_UNMOUNT and
// IN_IGNORED come without being asked for).
constexpr std::uint32_t kFolderLost = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

// File systems whose every change goes through this kernel, which then reports it.
bool SeesEveryChange(int folder) {
    struct statfs system {};
    if (fstatfs(folder, &system) != 0) return false;
    constexpr std::array<decltype(system.f_type), 5> kLocal = {
        EXT4_SUPER_MAGIC, XFS_SUPER_MAGIC, BTRFS_SUPER_MAGIC, TMPFS_MAGIC, OVERLAYFS_SUPER_MAGIC};
    return std::find(kLocal.begin(), kLocal.end(), system.f_type) != kLocal.end();
}

}  // namespace

FolderWatch::FolderWatch(const std::string& path,
                         std::chrono::steady_clock::duration fullCheckEvery)
    : m_inotify(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      m_folder(open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)),
      m_fullCheckEvery(fullCheckEvery) {
    m_broken = m_inotify < 0 || m_folder < 0 || !SeesEveryChange(m_folder) ||
               inotify_add_watch(m_inotify, path.c_str(),
                                 kFileEvents | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR) < 0;
}

FolderWatch::~FolderWatch() {
    if (m_inotify >= 0) close(m_inotify);
    if (m_folder >= 0) close(m_folder);
}

FolderWatch::Changes FolderWatch::Drain() {
    Changes changes;
    bool overflowed = false;
    std::unordered_map<std::string, bool> made;  // name changed: whether it was made meanwhile
    alignas(inotify_event) std::array<char, 64 * 1024> buffer;
    while (!m_broken) {
        const ssize_t length = read(m_inotify, buffer.data(), buffer.size());
        if (length < 0 && errno == EINTR) continue;
        if (length < 0 && errno == EAGAIN) break;
        if (length <= 0) {
            m_broken = true;
            break;
        }
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) overflowed = true;
            if (event->mask & kFolderLost) m_broken = true;
            if (event->len == 0 || !(event->mask & kFileEvents)) continue;
            made[event->name] |= (event->mask & (IN_CREATE | IN_MOVED_TO)) != 0;
        }
    }
    bool everything = m_broken || overflowed || !m_checked;
    for (const auto& [name, wasMade] : made) {
        if (everything) break;
        struct stat status {};
        if (fstatat(m_folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            // Made and gone: it may have been another name of any file here.
            everything = wasMade;
        } else {
            everything = S_ISREG(status.st_mode) && status.st_nlink > 1;
        }
        changes.names.push_back(name);
    }
    const auto now = std::chrono::steady_clock::now();
    if (m_checked && now - m_lastFullCheck >= m_fullCheckEvery) everything = true;
    if (everything) {
        m_checked = true;
        m_lastFullCheck = now;
        changes.names.clear();
    }
    changes.everything = everything;
    return changes;
}
