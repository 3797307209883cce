#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// Which files of one folder may have changed since it last said, so that a process that looks
// at the same files again and again need not stamp them all each time (inotify, Linux only).
//
// Set it up before stamping the files whose stamps are to be trusted; at each later use, Drain
// it before stamping anything: a file whose name it does not give is unchanged since the last
// Drain (or since the watch was set up), and only the named ones need their stamps checked.
// When it cannot tell, it says that everything must be checked:
// - at its first Drain, as nothing was checked while it watched;
// - the watch could not be set up, or the folder is on a file system whose changes made
//   elsewhere inotify does not see (anything but ext2/3/4, xfs, btrfs, tmpfs and overlay:
//   network and FUSE file systems are never trusted);
// - the event queue overflowed, or the folder itself was deleted, moved or unmounted, or the
//   path leads to another folder now (the watch is then Broken for good; set up a new one);
// - a name that changed is another name of a file with several (a hard link): writes through
//   one name are reported under that name only, so a face written through its other name would
//   pass unseen. A name made and gone again between two Drains (other than by a rename to a
//   name here) may have been such a link too.
//   A file already having other names when it is stamped is the stamper's to keep checking
//   (StampFolder::Stamp's otherNames): writes through a name in another folder are never
//   reported here.
// - the last time it said so is kFullCheckEvery ago: some changes reach no watch at all. A
//   write through a shared memory map gives no event until the writer lets go of the file (its
//   last mapping and descriptor: then comes a close-write event), a hard link made from another
//   folder to a file already stamped gives none, nor does a file mounted over a face. Those
//   changes are noticed by the first use that starts more than kFullCheckEvery after them (a
//   write through a map moves the file's times as a write does). Everything else is noticed by
//   the next use. A time rather than a number of uses bounds how long they can go unseen
//   however seldom the folder is used; it costs at most one full check a minute, what every use
//   cost without the watch, so uses in quick succession (several photos in a row, the bench's
//   warm runs) stamp only what changed, and one a minute or rarer stamps everything as before.
class FolderWatch {
public:
    static constexpr std::chrono::seconds kFullCheckEvery{60};

    // Watches the folder; fullCheckEvery is for tests.
    explicit FolderWatch(const std::string& path,
                         std::chrono::steady_clock::duration fullCheckEvery = kFullCheckEvery);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    struct Changes {
        bool everything = true;          // every file must be checked
        std::vector<std::string> names;  // otherwise the names whose files may have changed
    };

    // What happened since the last Drain (or the set-up), without waiting. Not thread-safe.
    Changes Drain();

    // Whether it can never tell again (nor could from the start): a new one must be set up.
    bool Broken() const { return m_broken; }

private:
    // Whether the path still leads to the folder watched, which still exists.
    bool StillThere() const;

    const std::string m_path;
    int m_inotify = -1;
    bool m_broken = true;
    std::uint64_t m_device = 0;  // the folder watched
    std::uint64_t m_inode = 0;
    const std::chrono::steady_clock::duration m_fullCheckEvery;
    std::chrono::steady_clock::time_point m_lastFullCheck;
    bool m_checked = false;  // a Drain has said everything
};
