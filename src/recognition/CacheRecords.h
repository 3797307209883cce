#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

#include <xxhash.h>

#include "recognition/CacheFile.h"

// The records of the cache file (its layout is described in CacheFile.h): how each kind is
// written and read, and the log they make. CacheFile.cpp keeps the file itself: mapping it,
// appending to it and writing it afresh.

enum class CacheRecordKind : std::uint32_t { Entry = 1, Lbp = 2, Removal = 3, Decision = 4 };

struct CacheFileHeader {
    char magic[8];
    std::uint32_t version;
    std::uint32_t zero;
    StoreIdentity identity;
    std::uint64_t checksum;  // of the fields above
};
static_assert(sizeof(CacheFileHeader) == 56 && std::is_trivially_copyable_v<CacheFileHeader>);

struct CacheRecordHeader {
    CacheRecordKind kind;
    std::int32_t id;
    std::uint64_t tag;
    std::uint64_t length;    // of the payload that follows
    std::uint64_t payload;   // its checksum
    std::uint64_t checksum;  // of the fields above
};
static_assert(sizeof(CacheRecordHeader) == 40 && std::is_trivially_copyable_v<CacheRecordHeader>);

CacheFileHeader MakeCacheFileHeader(const StoreIdentity& identity);

// A record of a mapped file: its header and where its payload lies.
struct CacheRecord {
    CacheRecordHeader header;
    std::size_t at = 0;  // the header's offset
    std::span<const std::uint8_t> payload;
    std::size_t Size() const { return sizeof(CacheRecordHeader) + payload.size(); }
    bool Intact() const { return XXH3_64bits(payload.data(), payload.size()) == header.payload; }
};

// The file's current records, by the log's rules.
struct CacheLog {
    StoreIdentity identity;
    std::map<int, CacheRecord> entries, lbp;
    std::optional<CacheRecord> decision;
    bool whole = false;  // every byte belongs to a record with a sound header
    std::size_t size = 0;

    std::size_t LiveBytes() const {
        std::size_t bytes = sizeof(CacheFileHeader) + (decision ? decision->Size() : 0);
        for (const auto& [id, record] : entries) bytes += record.Size();
        for (const auto& [id, record] : lbp) bytes += record.Size();
        return bytes;
    }
};

// The log of a file's bytes; nothing when they do not begin as a cache file of this version.
std::optional<CacheLog> ReadCacheLog(std::span<const std::uint8_t> bytes);

// Each record's payload read back, checked against its checksum and tag: false when it is not
// whole or not of this layout.
// An entry's faces stay where they lie when `holder` keeps the bytes alive (a mapped file);
// without one they are copied.
bool DecodeEntryRecord(const CacheRecord& record, const std::shared_ptr<const BytesKeeper>& holder,
                       GalleryEntry& entry);
bool DecodeLbpRecord(const CacheRecord& record, CachedLbpPerson& cached);
bool DecodeDecisionRecord(const CacheRecord& record, CachedLbpDecision& cached);

// Each kind's record, header and payload.
std::vector<std::uint8_t> EntryRecord(const GalleryEntry& entry);
std::vector<std::uint8_t> LbpRecord(const CachedLbpPerson& lbp);
std::vector<std::uint8_t> RemovalRecord(int id);
std::vector<std::uint8_t> DecisionRecord(const CachedLbpDecision& cached);
