#include "recognition/CacheFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <type_traits>

#include "persons/CacheTemporaries.h"
#include "platform/Progress.h"
#include "recognition/CacheRecords.h"
#include "recognition/ParallelFor.h"

namespace {

// Where records that did not decode lie in a file: by device, inode and offset.
using FileId = std::pair<std::uint64_t, std::uint64_t>;
using Places = std::vector<std::size_t>;

// The records this process found damaged, so that a save writes them again rather than keep
// them: a writer does not read every payload it keeps (that would cost a whole file's reading
// for one person's change), it leaves them to their readers.
class DamagedRecords {
public:
    static DamagedRecords& Get() {
        static DamagedRecords damaged;
        return damaged;
    }
    void Note(const FileId& file, const Places& places) {
        const std::lock_guard lock(m_mutex);
        for (const std::size_t at : places) m_places.emplace(file.first, file.second, at);
    }
    bool Contains(const FileId& file, std::size_t at) const {
        const std::lock_guard lock(m_mutex);
        return m_places.count({file.first, file.second, at}) > 0;
    }

private:
    mutable std::mutex m_mutex;
    std::set<std::tuple<std::uint64_t, std::uint64_t, std::size_t>> m_places;
};

// Decodes the records on all cores, keeping those that decode; where the others lie goes to
// failed. Nothing when the progress was cancelled.
template <class T, class Decode>
std::optional<std::vector<T>> DecodeAll(const std::vector<const CacheRecord*>& records,
                                        const Decode& decode, Places& failed,
                                        ProgressScope* progress = nullptr) {
    std::vector<T> decoded(records.size());
    std::vector<char> sound(records.size(), 0);
    if (!ParallelFor(
            records.size(), [&](std::size_t i) { sound[i] = decode(*records[i], decoded[i]); },
            progress))
        return std::nullopt;
    std::vector<T> kept;
    kept.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (sound[i])
            kept.push_back(std::move(decoded[i]));
        else
            failed.push_back(records[i]->at);
    }
    return kept;
}

// The file mapped for reading: a regular file, opened without blocking, so that a FIFO or a
// device of that name cannot hold the reader.
class MappedFile final : public BytesKeeper {
public:
    // Locked, the file is mapped once no other writer holds it, with what they appended.
    enum class Lock { None, Exclusive };
    MappedFile(const std::string& path, int flags, Lock lock = Lock::None) {
        m_file = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
        if (m_file < 0) return;
        struct stat status {};
        if (fstat(m_file, &status) != 0 || !S_ISREG(status.st_mode)) return;
        if (lock == Lock::Exclusive && (flock(m_file, LOCK_EX) != 0 || fstat(m_file, &status) != 0))
            return;
        m_regular = true;
        m_identity = {static_cast<std::uint64_t>(status.st_dev),
                      static_cast<std::uint64_t>(status.st_ino)};
        if (status.st_size <= 0) return;
        m_size = static_cast<std::size_t>(status.st_size);
        void* mapped = mmap(nullptr, m_size, PROT_READ, MAP_SHARED, m_file, 0);
        if (mapped == MAP_FAILED) {
            m_size = 0;
            return;
        }
        m_mapped = static_cast<const std::uint8_t*>(mapped);
        // In huge pages where the system allows: a file not yet in the page cache is then read in
        // large blocks, and its pages are mapped (and unmapped) a great many at a time. Only a
        // hint: without it the file reads as well, more slowly.
        madvise(mapped, m_size, MADV_HUGEPAGE);
    }
    ~MappedFile() {
        if (m_mapped) munmap(const_cast<std::uint8_t*>(m_mapped), m_size);
        if (m_file >= 0) close(m_file);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    int Descriptor() const { return m_file; }
    // A regular file, and locked when asked to be.
    bool Regular() const { return m_regular; }
    const FileId& Identity() const { return m_identity; }
    // Whether the path still names this file (no other writer renamed a new one over it).
    bool StillAt(const std::string& path) const {
        struct stat status {};
        return stat(path.c_str(), &status) == 0 &&
               m_identity == std::pair(static_cast<std::uint64_t>(status.st_dev),
                                       static_cast<std::uint64_t>(status.st_ino));
    }
    std::span<const std::uint8_t> Bytes() const { return {m_mapped, m_mapped ? m_size : 0}; }
    // This program only appends to the file or renames a new one over it; another that cuts it
    // short takes away pages mapped here.
    bool Readable() const override {
        struct stat status {};
        return fstat(m_file, &status) == 0 && static_cast<std::size_t>(status.st_size) >= m_size;
    }

private:
    int m_file = -1;
    bool m_regular = false;
    FileId m_identity;  // device, inode
    const std::uint8_t* m_mapped = nullptr;
    std::size_t m_size = 0;
};

// Brings the mapped file into memory on all cores, reported to the progress, before its records
// are looked at one after another: a file not in the page cache is then read from the disk in
// parallel, and the wait for it may be cancelled. False when it was.
bool Populate(std::span<const std::uint8_t> bytes, ProgressScope* progress) {
    constexpr std::size_t kChunk = std::size_t{2} << 20;
    const std::size_t chunks = (bytes.size() + kChunk - 1) / kChunk;
    return ParallelFor(
        chunks,
        [&](std::size_t i) {
            const std::size_t at = i * kChunk;
            // Only a hint: what it leaves out is read when first looked at.
            madvise(const_cast<std::uint8_t*>(bytes.data()) + at,
                    std::min(kChunk, bytes.size() - at), MADV_POPULATE_READ);
        },
        progress);
}

}  // namespace

std::uint64_t StampsDigest(const std::array<FileStamp, kFacesPerPerson>& stamps) {
    static_assert(sizeof(FileStamp) == 40 && std::has_unique_object_representations_v<FileStamp>);
    return XXH3_64bits(stamps.data(), sizeof(stamps));
}

namespace {

// The entries' faces are left in the bytes when `holder` keeps them alive.
std::optional<CacheContents> DecodeEntries(std::span<const std::uint8_t> bytes,
                                           const std::shared_ptr<const BytesKeeper>& holder,
                                           Places& failed, ProgressScope* progress) {
    const std::optional<CacheLog> log = ReadCacheLog(bytes);
    if (!log) return std::nullopt;
    std::vector<const CacheRecord*> records;
    for (const auto& [id, record] : log->entries) records.push_back(&record);
    std::optional<std::vector<GalleryEntry>> entries = DecodeAll<GalleryEntry>(
        records,
        [&](const CacheRecord& record, GalleryEntry& entry) {
            return DecodeEntryRecord(record, holder, entry);
        },
        failed, progress);
    if (!entries) return std::nullopt;
    return CacheContents{log->identity, std::move(*entries)};
}

std::optional<CachedLbp> DecodeLbpData(std::span<const std::uint8_t> bytes, Places& failed,
                                       ProgressScope* progress = nullptr) {
    const std::optional<CacheLog> log = ReadCacheLog(bytes);
    if (!log) return std::nullopt;
    std::vector<const CacheRecord*> records;
    for (const auto& [id, record] : log->lbp)
        if (const auto entry = log->entries.find(id);
            entry != log->entries.end() && entry->second.header.tag == record.header.tag)
            records.push_back(&record);
    std::optional<std::vector<CachedLbpPerson>> persons =
        DecodeAll<CachedLbpPerson>(records, DecodeLbpRecord, failed, progress);
    if (!persons) return std::nullopt;
    CachedLbp lbp{log->identity, std::move(*persons), std::nullopt};
    if (CachedLbpDecision decision; log->decision && DecodeDecisionRecord(*log->decision, decision))
        lbp.decision = decision;
    else if (log->decision)
        failed.push_back(log->decision->at);
    return lbp;
}

}  // namespace

std::optional<CacheContents> DecodeCacheFile(std::span<const std::uint8_t> bytes) {
    Places failed;
    return DecodeEntries(bytes, nullptr, failed, nullptr);
}

std::optional<CachedLbp> DecodeCacheLbp(std::span<const std::uint8_t> bytes) {
    Places failed;
    return DecodeLbpData(bytes, failed);
}

std::optional<CacheContents> ReadCacheFile(const std::string& path, ProgressScope* progress) {
    // Mapped for as long as an entry holds faces in it.
    const auto file = std::make_shared<const MappedFile>(path, O_RDONLY);
    if (!Populate(file->Bytes(), progress)) return std::nullopt;
    Places failed;
    std::optional<CacheContents> contents = DecodeEntries(file->Bytes(), file, failed, progress);
    DamagedRecords::Get().Note(file->Identity(), failed);
    return contents;
}

std::optional<CachedLbp> ReadCacheLbp(const std::string& path, ProgressScope* progress) {
    const MappedFile file(path, O_RDONLY);
    if (!Populate(file.Bytes(), progress)) return std::nullopt;
    Places failed;
    std::optional<CachedLbp> lbp = DecodeLbpData(file.Bytes(), failed, progress);
    DamagedRecords::Get().Note(file.Identity(), failed);
    return lbp;
}

namespace {

// A record of the file as it will be: kept from the old file, or new.
struct Planned {
    std::span<const std::uint8_t> kept;  // the old record's bytes, header and payload
    std::vector<std::uint8_t> fresh;
    bool IsNew() const { return kept.empty(); }
    std::size_t Size() const { return IsNew() ? fresh.size() : kept.size(); }
};

std::span<const std::uint8_t> BytesOf(std::span<const std::uint8_t> file,
                                      const CacheRecord& record) {
    return file.subspan(record.at, record.Size());
}

// The records the file should hold, in the order a fresh file holds them (person by person, the
// decision last), with removals for whom the old file holds and the entries do not.
struct Plan {
    std::vector<Planned> records;
    std::vector<std::vector<std::uint8_t>> removals;
    bool cancelled = false;  // the progress was cancelled while the new records were made
};

// The current record of the id in one of the log's kinds if it has this tag and was not found
// damaged: a damaged one is written again rather than kept.
const CacheRecord* Current(const CacheLog* log, const FileId& file,
                           const std::map<int, CacheRecord> CacheLog::*kind, int id,
                           std::uint64_t tag) {
    if (!log) return nullptr;
    const auto record = (log->*kind).find(id);
    return record != (log->*kind).end() && record->second.header.tag == tag &&
                   !DamagedRecords::Get().Contains(file, record->second.at)
               ? &record->second
               : nullptr;
}

Plan MakePlan(std::span<const std::uint8_t> file, const FileId& fileId, const CacheLog* log,
              const std::vector<std::shared_ptr<const GalleryEntry>>& entries,
              const std::vector<CachedLbpPerson>& lbp,
              const std::optional<CachedLbpDecision>& decision, ProgressScope* progress) {
    Plan plan;
    // New records are made on all cores: the faces are most of the bytes.
    std::vector<std::array<Planned, 2>> perEntry(entries.size());
    plan.cancelled = !ParallelFor(
        entries.size(),
        [&](std::size_t i) {
            const GalleryEntry& entry = *entries[i];
            const std::uint64_t tag = StampsDigest(entry.stamps);
            auto& [entryRecord, lbpRecord] = perEntry[i];
            if (const CacheRecord* kept = Current(log, fileId, &CacheLog::entries, entry.id, tag))
                entryRecord.kept = BytesOf(file, *kept);
            else
                entryRecord.fresh = EntryRecord(entry);
            const auto fresh = std::lower_bound(
                lbp.begin(), lbp.end(), entry.id,
                [](const CachedLbpPerson& person, int id) { return person.id < id; });
            if (const CacheRecord* kept = Current(log, fileId, &CacheLog::lbp, entry.id, tag))
                lbpRecord.kept = BytesOf(file, *kept);
            else if (fresh != lbp.end() && fresh->id == entry.id && fresh->person &&
                     fresh->stamps == entry.stamps)
                lbpRecord.fresh = LbpRecord(*fresh);
        },
        progress);
    if (plan.cancelled) return plan;
    for (auto& records : perEntry)
        for (Planned& record : records)
            if (record.Size() > 0) plan.records.push_back(std::move(record));
    const CacheRecord* keptDecision =
        log && log->decision && !DamagedRecords::Get().Contains(fileId, log->decision->at)
            ? &*log->decision
            : nullptr;
    if (decision && !(keptDecision && keptDecision->header.tag == decision->fittedFor))
        plan.records.push_back({{}, DecisionRecord(*decision)});
    else if (keptDecision)
        plan.records.push_back({BytesOf(file, *keptDecision), {}});

    if (log) {
        std::vector<int> ids;
        for (const auto& entry : entries) ids.push_back(entry->id);
        std::set<int> gone;
        for (const auto* kind : {&log->entries, &log->lbp})
            for (const auto& [id, record] : *kind)
                if (!std::binary_search(ids.begin(), ids.end(), id)) gone.insert(id);
        for (const int id : gone) plan.removals.push_back(RemovalRecord(id));
    }
    return plan;
}

// Writes all of the bytes at the descriptor's position.
bool WriteAll(int file, const std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t written = write(file, bytes, size);
        if (written <= 0) return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// A new file of the planned records, renamed over the path; a cancelled one leaves the path as it
// was.
CacheWrite WriteWhole(const std::string& path, const StoreIdentity& identity, const Plan& plan,
                      ProgressScope* progress) {
    // A name of its own, so that two writers never share one file; made like any file the
    // program writes (the umask applies).
    const std::string temporary = NewCacheTemporaryPath(path);
    const int descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) return {};
    std::FILE* file = fdopen(descriptor, "wb");
    if (!file) {
        close(descriptor);
        unlink(temporary.c_str());
        return {};
    }
    // Written in blocks of 2 MB: the page cache may then hold the file in huge pages, which a
    // reader maps at a small part of the cost of 4 KB pages (and unmaps likewise).
    std::vector<char> buffer(std::size_t{2} << 20);
    std::setvbuf(file, buffer.data(), _IOFBF, buffer.size());
    const CacheFileHeader header = MakeCacheFileHeader(identity);
    bool written = std::fwrite(&header, sizeof(header), 1, file) == 1;
    CacheWrite result{false, true, sizeof(header)};
    for (std::size_t i = 0; i < plan.records.size() && written; ++i) {
        const Planned& record = plan.records[i];
        const std::uint8_t* bytes = record.IsNew() ? record.fresh.data() : record.kept.data();
        written = std::fwrite(bytes, 1, record.Size(), file) == record.Size() &&
                  (!progress || progress->Report(static_cast<std::int64_t>(i + 1),
                                                 static_cast<std::int64_t>(plan.records.size())));
        result.bytes += record.Size();
    }
    // No fsync: after a crash a damaged file fails its checksums and is rebuilt.
    written =
        std::fclose(file) == 0 && written && std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!written) unlink(temporary.c_str());
    result.written = written;
    return result;
}

}  // namespace

CacheWrite WriteCacheFile(const std::string& path, const StoreIdentity& identity,
                          const std::vector<std::shared_ptr<const GalleryEntry>>& entries,
                          const std::vector<CachedLbpPerson>& lbp,
                          const std::optional<CachedLbpDecision>& decision,
                          ProgressScope* progress) {
    // Appenders follow one another; a reader needs no lock, the checksums tell it what is whole.
    const MappedFile old(path, O_RDWR, MappedFile::Lock::Exclusive);
    std::optional<CacheLog> log;
    if (old.Regular() && old.StillAt(path)) log = ReadCacheLog(old.Bytes());
    if (log && (!log->whole || !(log->identity == identity))) log.reset();
    const Plan plan = MakePlan(old.Bytes(), old.Identity(), log ? &*log : nullptr, entries, lbp,
                               decision, progress);
    if (plan.cancelled) return {};
    if (!log) return WriteWhole(path, identity, plan, progress);

    std::size_t live = sizeof(CacheFileHeader), appended = 0;
    for (const Planned& record : plan.records) {
        live += record.Size();
        if (record.IsNew()) appended += record.Size();
    }
    for (const auto& removal : plan.removals) appended += removal.size();
    if (appended == 0) return {true, false, 0};
    // More than half of the file no longer current: written afresh.
    if (log->size + appended > 2 * live) return WriteWhole(path, identity, plan, progress);

    std::vector<std::uint8_t> tail;
    tail.reserve(appended);
    for (const auto& removal : plan.removals)
        tail.insert(tail.end(), removal.begin(), removal.end());
    for (const Planned& record : plan.records)
        if (record.IsNew()) tail.insert(tail.end(), record.fresh.begin(), record.fresh.end());
    const int file = old.Descriptor();
    const off_t end = static_cast<off_t>(log->size);
    // A failed append is not cut back: a reader may have the file mapped, and the next reader
    // stops at the tear anyway (and the next writer writes the file afresh).
    if (lseek(file, end, SEEK_SET) != end || !WriteAll(file, tail.data(), tail.size())) return {};
    return {true, false, tail.size()};
}
