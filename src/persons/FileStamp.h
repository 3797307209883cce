#pragma once

#include <cstdint>

#include <sys/stat.h>

// What the file system says about a file, enough to tell that it is still the one that was read,
// as version-control indexes do: replacing it changes the inode or the change time, rewriting it
// in place the change time, even when size and modification time are put back, and renaming it
// (away and back) its change time. A change within the clock step of the reading is caught by
// MayChangeUnseen. Nothing cheaper is as sure: a rewrite in place changes neither the folder's
// times nor its listing, and no call gives the times of many files at once, so every file is
// stamped on every use (by name in a folder held open, on all cores), unless a FolderWatch set
// up before the stamping says that it did not change.
struct FileStamp {
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;  // nanoseconds since the epoch
    std::int64_t changedNs = 0;
    std::uint64_t inode = 0;
    std::uint64_t device = 0;

    bool operator==(const FileStamp&) const = default;
};

// The stamp of what stat reported (StampFolder looks files up).
FileStamp StampOf(const struct stat& status);

// The file system's clock now, in the steps in which it stamps files, nanoseconds since the
// epoch. Take it before looking at files whose content is to be kept.
std::int64_t FileClockNow();

// A file whose stamp is not older than the moment its reading began may change again within the
// same clock step without its stamp showing it: what was read from it must not be kept.
inline bool MayChangeUnseen(const FileStamp& stamp, std::int64_t readingBeganNs) {
    return stamp.modifiedNs >= readingBeganNs || stamp.changedNs >= readingBeganNs;
}
