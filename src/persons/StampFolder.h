#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "persons/FileStamp.h"

// A folder held open for stamping the files in it by name. The kernel then looks up one name
// rather than walking the whole path again, which is most of what a stamp costs when tens of
// thousands are checked.
class StampFolder {
public:
    // A folder that cannot be opened stamps nothing.
    explicit StampFolder(const std::string& path);
    ~StampFolder();
    StampFolder(const StampFolder&) = delete;
    StampFolder& operator=(const StampFolder&) = delete;

    // The stamp of the file of that name in the folder, or nothing when it cannot be looked at.
    // When given, otherNames tells whether the file has names elsewhere too (hard links, or the
    // name is a symbolic link), through which it may change without a FolderWatch on this
    // folder telling. Safe to call from several threads at once.
    std::optional<FileStamp> Stamp(const std::string& name, bool* otherNames = nullptr) const;

    // For tests: while set, every stamp taken by any StampFolder adds one to the counter.
    static void CountStampsInto(std::atomic<std::int64_t>* counter);

private:
    int m_folder;
};
