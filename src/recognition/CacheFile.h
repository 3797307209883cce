#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "recognition/Gallery.h"
#include "recognition/GalleryEntry.h"
#include "recognition/LbpDecision.h"
#include "recognition/LbpMatcher.h"

class ProgressScope;

// The recognition cache file beside face.db: what recognition keeps of one store's persons, so
// that the first run of a new process need not decode every stored face again. Only a speed-up:
// it may be deleted at any time, and what in it is missing, torn, damaged, of another version or
// of another store is ignored (and replaced by a later save).
//
// It is a log of records, appended to: a change to one person writes that person's records
// only, at the end, and a person's latest record is the one that counts. One file rather than a
// file per person, so that a new process opens one file, not one per person; a log rather than
// records rewritten in place, so that a torn write can only cut the end, never damage what was
// whole. When the records no longer current make up more than half of the file, the next save
// writes the current ones afresh to a new file that is renamed over the old one.
//
// Layout, in this machine's byte order: the magic "ORVNCACH", a version, four zero bytes, the
// store's identity and the XXH3-64 checksum of those; then records, each a header (kind, person
// id, tag, payload length, the payload's XXH3-64 and the header's own) and its payload:
// - a person's gallery entry: six file stamps, the skip reason's length and text, and for a
//   person that can be compared the faces and numbers; tagged with its stamps' digest;
// - a person's lbp data: the six stamps and each face's packed features (LbpPacking.h); tagged
//   likewise, and used only with an entry of the same stamps;
// - a removal: the person has neither any more;
// - the gallery's lbp decision, tagged with the digest of whom it was fitted for (one at a time).
// Headers are checked when the file is opened; a payload only when it is used, so that a process
// reads only the records it needs (the file is mapped). The entries read keep their faces in the
// mapping rather than a copy: records are only ever appended and a file written afresh is
// renamed over the old one, so mapped bytes never change. A record whose checksum fails is
// ignored (and written again by this process's next save), and a header that fails, or runs
// past the end, ends the log there.

struct CacheContents {
    StoreIdentity identity;
    std::vector<GalleryEntry> entries;  // ascending ids
};

// One person's lbp data, valid while their six files have these stamps.
struct CachedLbpPerson {
    int id = 0;
    std::array<FileStamp, kFacesPerPerson> stamps{};
    std::shared_ptr<const LbpPerson> person;
};

// The gallery's decision, valid only for the persons and files whose digest is fittedFor.
struct CachedLbpDecision {
    std::uint64_t fittedFor = 0;
    LbpDecision decision;
};

struct CachedLbp {
    StoreIdentity identity;
    std::vector<CachedLbpPerson> persons;  // ascending ids
    std::optional<CachedLbpDecision> decision;
};

// The digest that tags a person's records: that of their files' stamps.
std::uint64_t StampsDigest(const std::array<FileStamp, kFacesPerPerson>& stamps);

// The current entries of the bytes of a cache file, of whatever of them is whole and undamaged;
// nothing when they do not begin as a cache file of this version. Pure: the bytes may come from
// anywhere, however malformed.
std::optional<CacheContents> DecodeCacheFile(std::span<const std::uint8_t> bytes);
// The same for the lbp data: the persons' whose entry in the file has the same stamps.
std::optional<CachedLbp> DecodeCacheLbp(std::span<const std::uint8_t> bytes);

// The file's entries or lbp data, or nothing when it cannot be read or decoded, or is not a
// regular file (it is opened without blocking: a FIFO of that name is no file). The entries are
// decoded on all cores, reported to the progress; nothing when it is cancelled.
std::optional<CacheContents> ReadCacheFile(const std::string& path,
                                           ProgressScope* progress = nullptr);
std::optional<CachedLbp> ReadCacheLbp(const std::string& path, ProgressScope* progress = nullptr);

// What a save wrote.
struct CacheWrite {
    bool written = false;  // false: the file could not be written (it is left as it was)
    bool whole = false;    // the file was written afresh, not appended to
    std::uint64_t bytes = 0;
};

// Brings the file up to these entries (every current one, ascending ids), the lbp data given
// (persons without any keep what the file holds for their current stamps) and the decision
// (none: the file's stays). Appends what differs, or writes the file afresh (to a new file beside
// the path, renamed over it, NewCacheTemporaryPath) when it is missing, damaged, of another
// version or store, or mostly records no longer current. Writers lock the file while they append.
// Nothing is left behind when it fails, unless the process is killed meanwhile
// (RemoveStaleCacheTemporaries); a torn append is found and ignored by the next reader. The new
// records are made, and a file written afresh, reported to the progress: when it is cancelled
// nothing is written and the file stays as it was.
CacheWrite WriteCacheFile(const std::string& path, const StoreIdentity& identity,
                          const std::vector<std::shared_ptr<const GalleryEntry>>& entries,
                          const std::vector<CachedLbpPerson>& lbp = {},
                          const std::optional<CachedLbpDecision>& decision = std::nullopt,
                          ProgressScope* progress = nullptr);
