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
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr std::uint32_t kFileEvents =
    IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
// The folder itself gone from where it was watched, or the watch ended (IN_UNMOUNT and
// IN_IGNORED come without being asked for).
constexpr std::uint32_t kFolderLost = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

// File systems whose every change goes through this kernel, which then reports it.
bool SeesEveryChange(const std::string& path) {
    struct statfs system {};
    if (statfs(path.c_str(), &system) != 0) return false;
    constexpr std::array<decltype(system.f_type), 5> kLocal = {
        EXT4_SUPER_MAGIC, XFS_SUPER_MAGIC, BTRFS_SUPER_MAGIC, TMPFS_MAGIC, OVERLAYFS_SUPER_MAGIC};
    return std::find(kLocal.begin(), kLocal.end(), system.f_type) != kLocal.end();
}

// What happened to one name since the last Drain.
struct NameEvents {
    bool made = false;             // created or moved in
    std::uint32_t leftByMove = 0;  // the cookie of its last moving away; 0 after a removal
};

}  // namespace

FolderWatch::FolderWatch(const std::string& path,
                         std::chrono::steady_clock::duration fullCheckEvery)
    : m_path(path), m_fullCheckEvery(fullCheckEvery) {
    m_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    struct stat before {};
    if (m_inotify < 0 || stat(path.c_str(), &before) != 0 || !SeesEveryChange(path) ||
        inotify_add_watch(m_inotify, path.c_str(),
                          kFileEvents | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR) < 0)
        return;
    m_device = before.st_dev;
    m_inode = before.st_ino;
    // The folder watched is the one stamped before, not one put in its place meanwhile.
    m_broken = !StillThere();
}

FolderWatch::~FolderWatch() {
    if (m_inotify >= 0) close(m_inotify);
}

bool FolderWatch::StillThere() const {
    // Nothing of the folder is held open, which would keep a removed one from being reported;
    // one still held elsewhere is told by its identity or its links.
    struct stat status {};
    return stat(m_path.c_str(), &status) == 0 && status.st_dev == m_device &&
           status.st_ino == m_inode && status.st_nlink > 0;
}

FolderWatch::Changes FolderWatch::Drain() {
    bool overflowed = false;
    std::unordered_map<std::string, NameEvents> names;
    std::unordered_set<std::uint32_t> movedIn;  // cookies of moves to a name here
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
            NameEvents& happened = names[event->name];
            if (event->mask & (IN_CREATE | IN_MOVED_TO)) happened.made = true;
            if (event->mask & IN_MOVED_TO) movedIn.insert(event->cookie);
            if (event->mask & IN_MOVED_FROM) happened.leftByMove = event->cookie;
            if (event->mask & IN_DELETE) happened.leftByMove = 0;
        }
    }
    if (!m_broken) m_broken = !StillThere();

    Changes changes;
    bool everything = m_broken || overflowed || !m_checked;
    for (const auto& [name, happened] : names) {
        if (everything) break;
        struct stat status {};
        if (fstatat(AT_FDCWD, (m_path + "/" + name).c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
            // Another name of a file here, which may change through either.
            everything = S_ISREG(status.st_mode) && status.st_nlink > 1;
        } else {
            // Made and gone, other than to a name here (which is looked at in turn): it may
            // have been another name of any file here.
            everything = happened.made && !movedIn.contains(happened.leftByMove);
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
