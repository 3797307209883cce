#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "recognition/Gallery.h"
#include "recognition/GalleryEntry.h"

// The recognition cache file beside face.db: the gallery entries of one store, so that the first
// run of a new process need not decode every stored face again. Only a speed-up: it may be
// deleted at any time, and a file that is missing, truncated, damaged, of another version or of
// another store is ignored (and replaced by the next save).
//
// Layout, in this machine's byte order: the magic "ORVNCACH", a version, the store's identity
// and the entry count; per entry its id (ascending), six file stamps, the skip reason's length
// and text, and for a person that can be compared its faces and numbers; last an XXH3-64
// checksum of everything before it.

struct CacheContents {
    StoreIdentity identity;
    std::vector<GalleryEntry> entries;  // ascending ids
};

// Reads the bytes of a cache file. Nothing unless they are a whole, undamaged file of this
// version. Pure: the bytes may come from anywhere, however malformed.
std::optional<CacheContents> DecodeCacheFile(std::span<const std::uint8_t> bytes);

// The file's contents, or nothing when it cannot be read or decoded, or is not a regular file of
// at most 4 GiB (it is opened without blocking: a FIFO of that name is no file).
std::optional<CacheContents> ReadCacheFile(const std::string& path);

// Writes the entries to a new file beside the path and renames it over the path, so that a
// reader sees either the old file or the whole new one (NewCacheTemporaryPath). False when it
// could not be written; nothing is left behind then, unless the process is killed meanwhile
// (RemoveStaleCacheTemporaries).
bool WriteCacheFile(const std::string& path, const StoreIdentity& identity,
                    const std::vector<std::shared_ptr<const GalleryEntry>>& entries);
