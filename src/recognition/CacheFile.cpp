#include "recognition/CacheFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <type_traits>

#include "persons/CacheTemporaries.h"
#include "recognition/LbpPacking.h"
#include "recognition/ParallelFor.h"

namespace {

constexpr char kMagic[8] = {'O', 'R', 'V', 'N', 'C', 'A', 'C', 'H'};
// Raise whenever the layout or the meaning of a kept number changes. Version 1 was one block of
// entries under one checksum: such a file is not read, and the next save replaces it.
constexpr std::uint32_t kVersion = 2;
// Longer skip reasons are not ours.
constexpr std::uint32_t kMaxReasonLength = 4096;
constexpr std::size_t kFaceBytes = static_cast<std::size_t>(kFacesPerPerson) * kFacePixels;
// More lbp values per face than this are not ours.
constexpr std::uint32_t kMaxLbpValues = 1 << 20;

enum class Kind : std::uint32_t { Entry = 1, Lbp = 2, Removal = 3, Decision = 4 };

struct FileHeader {
    char magic[8];
    std::uint32_t version;
    std::uint32_t zero;
    StoreIdentity identity;
    std::uint64_t checksum;  // of the fields above
};
static_assert(sizeof(FileHeader) == 56 && std::is_trivially_copyable_v<FileHeader>);

struct RecordHeader {
    Kind kind;
    std::int32_t id;
    std::uint64_t tag;
    std::uint64_t length;    // of the payload that follows
    std::uint64_t payload;   // its checksum
    std::uint64_t checksum;  // of the fields above
};
static_assert(sizeof(RecordHeader) == 40 && std::is_trivially_copyable_v<RecordHeader>);

template <class Header>
std::uint64_t HeaderChecksum(const Header& header) {
    return XXH3_64bits(&header, offsetof(Header, checksum));
}

FileHeader MakeFileHeader(const StoreIdentity& identity) {
    FileHeader header{};
    std::memcpy(header.magic, kMagic, sizeof(kMagic));
    header.version = kVersion;
    header.identity = identity;
    header.checksum = HeaderChecksum(header);
    return header;
}

// A record of a mapped file: its header and where its payload lies.
struct Record {
    RecordHeader header;
    std::size_t at = 0;  // the header's offset
    std::span<const std::uint8_t> payload;
    std::size_t Size() const { return sizeof(RecordHeader) + payload.size(); }
    bool Intact() const { return XXH3_64bits(payload.data(), payload.size()) == header.payload; }
};

// The file's current records, by the log's rules.
struct Log {
    StoreIdentity identity;
    std::map<int, Record> entries, lbp;
    std::optional<Record> decision;
    bool whole = false;  // every byte belongs to a record with a sound header
    std::size_t size = 0;

    std::size_t LiveBytes() const {
        std::size_t bytes = sizeof(FileHeader) + (decision ? decision->Size() : 0);
        for (const auto& [id, record] : entries) bytes += record.Size();
        for (const auto& [id, record] : lbp) bytes += record.Size();
        return bytes;
    }
};

std::optional<Log> ReadLog(std::span<const std::uint8_t> bytes) {
    FileHeader file;
    if (bytes.size() < sizeof(file)) return std::nullopt;
    std::memcpy(&file, bytes.data(), sizeof(file));
    if (std::memcmp(file.magic, kMagic, sizeof(kMagic)) != 0 || file.version != kVersion ||
        file.zero != 0 || file.checksum != HeaderChecksum(file))
        return std::nullopt;
    Log log;
    log.identity = file.identity;
    log.size = bytes.size();
    std::size_t at = sizeof(file);
    while (bytes.size() - at >= sizeof(RecordHeader)) {
        Record record;
        std::memcpy(&record.header, bytes.data() + at, sizeof(RecordHeader));
        const RecordHeader& header = record.header;
        if (header.checksum != HeaderChecksum(header) ||
            header.length > bytes.size() - at - sizeof(RecordHeader))
            break;
        record.at = at;
        record.payload = bytes.subspan(at + sizeof(RecordHeader), header.length);
        at += record.Size();
        switch (header.kind) {
            case Kind::Entry:
                log.entries.insert_or_assign(header.id, record);
                break;
            case Kind::Lbp:
                log.lbp.insert_or_assign(header.id, record);
                break;
            case Kind::Removal:
                log.entries.erase(header.id);
                log.lbp.erase(header.id);
                break;
            case Kind::Decision:
                log.decision = record;
                break;
        }
    }
    log.whole = at == bytes.size();
    return log;
}

// Reads values one after another, refusing to read past the end.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    template <class T>
    bool Read(T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        return ReadBytes(&value, sizeof(T));
    }
    bool ReadBytes(void* out, std::size_t size) {
        if (size > m_bytes.size() - m_at) return false;
        std::memcpy(out, m_bytes.data() + m_at, size);
        m_at += size;
        return true;
    }
    std::span<const std::uint8_t> Take(std::size_t size) {
        if (size > m_bytes.size() - m_at) return {};
        m_at += size;
        return m_bytes.subspan(m_at - size, size);
    }
    std::size_t Left() const { return m_bytes.size() - m_at; }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_at = 0;
};

bool DecodeEntry(const Record& record, GalleryEntry& entry) {
    if (!record.Intact() || record.header.id <= 0) return false;
    Reader in(record.payload);
    entry.id = record.header.id;
    std::uint32_t reasonLength = 0;
    if (!in.Read(entry.stamps) || !in.Read(reasonLength) || reasonLength > kMaxReasonLength)
        return false;
    entry.skipped.resize(reasonLength);
    if (!in.ReadBytes(entry.skipped.data(), reasonLength)) return false;
    if (entry.skipped.empty()) {
        const std::span<const std::uint8_t> faces = in.Take(kFaceBytes);
        if (faces.empty() || !in.Read(entry.weights) || !in.Read(entry.offsets) ||
            !in.Read(entry.coeffs) || !in.Read(entry.normCoeffs))
            return false;
        entry.faces.assign(faces.begin(), faces.end());
    }
    return in.Left() == 0 && StampsDigest(entry.stamps) == record.header.tag;
}

bool DecodeLbp(const Record& record, CachedLbpPerson& cached) {
    if (!record.Intact()) return false;
    Reader in(record.payload);
    cached.id = record.header.id;
    std::uint32_t faces = 0, values = 0;
    if (!in.Read(cached.stamps) || !in.Read(faces) || !in.Read(values) ||
        faces != kFacesPerPerson || values > kMaxLbpValues)
        return false;
    auto person = std::make_shared<LbpPerson>();
    person->faces.resize(faces);
    for (LbpFeatures& face : person->faces) {
        std::uint32_t length = 0;
        if (!in.Read(length) || !UnpackLbpFeatures(in.Take(length), values, face)) return false;
    }
    cached.person = std::move(person);
    return in.Left() == 0 && StampsDigest(cached.stamps) == record.header.tag;
}

bool DecodeDecision(const Record& record, CachedLbpDecision& cached) {
    if (!record.Intact()) return false;
    Reader in(record.payload);
    std::uint64_t sample = 0;
    cached.fittedFor = record.header.tag;
    LbpDecision& decision = cached.decision;
    if (!in.Read(decision.centre) || !in.Read(decision.spread) || !in.Read(decision.threshold) ||
        !in.Read(sample) || in.Left() != 0)
        return false;
    decision.sample = sample;
    return true;
}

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
// failed.
template <class T, class Decode>
std::vector<T> DecodeAll(const std::vector<const Record*>& records, const Decode& decode,
                         Places& failed) {
    std::vector<T> decoded(records.size());
    std::vector<char> sound(records.size(), 0);
    ParallelFor(
        records.size(), [&](std::size_t i) { sound[i] = decode(*records[i], decoded[i]); },
        nullptr);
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
class MappedFile {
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

private:
    int m_file = -1;
    bool m_regular = false;
    FileId m_identity;  // device, inode
    const std::uint8_t* m_mapped = nullptr;
    std::size_t m_size = 0;
};

}  // namespace

std::uint64_t StampsDigest(const std::array<FileStamp, kFacesPerPerson>& stamps) {
    static_assert(sizeof(FileStamp) == 40 && std::has_unique_object_representations_v<FileStamp>);
    return XXH3_64bits(stamps.data(), sizeof(stamps));
}

namespace {

std::optional<CacheContents> DecodeEntries(std::span<const std::uint8_t> bytes, Places& failed) {
    const std::optional<Log> log = ReadLog(bytes);
    if (!log) return std::nullopt;
    std::vector<const Record*> records;
    for (const auto& [id, record] : log->entries) records.push_back(&record);
    return CacheContents{log->identity, DecodeAll<GalleryEntry>(records, DecodeEntry, failed)};
}

std::optional<CachedLbp> DecodeLbpData(std::span<const std::uint8_t> bytes, Places& failed) {
    const std::optional<Log> log = ReadLog(bytes);
    if (!log) return std::nullopt;
    std::vector<const Record*> records;
    for (const auto& [id, record] : log->lbp)
        if (const auto entry = log->entries.find(id);
            entry != log->entries.end() && entry->second.header.tag == record.header.tag)
            records.push_back(&record);
    CachedLbp lbp{log->identity, DecodeAll<CachedLbpPerson>(records, DecodeLbp, failed),
                  std::nullopt};
    if (CachedLbpDecision decision; log->decision && DecodeDecision(*log->decision, decision))
        lbp.decision = decision;
    else if (log->decision)
        failed.push_back(log->decision->at);
    return lbp;
}

}  // namespace

std::optional<CacheContents> DecodeCacheFile(std::span<const std::uint8_t> bytes) {
    Places failed;
    return DecodeEntries(bytes, failed);
}

std::optional<CachedLbp> DecodeCacheLbp(std::span<const std::uint8_t> bytes) {
    Places failed;
    return DecodeLbpData(bytes, failed);
}

std::optional<CacheContents> ReadCacheFile(const std::string& path) {
    const MappedFile file(path, O_RDONLY);
    Places failed;
    std::optional<CacheContents> contents = DecodeEntries(file.Bytes(), failed);
    DamagedRecords::Get().Note(file.Identity(), failed);
    return contents;
}

std::optional<CachedLbp> ReadCacheLbp(const std::string& path) {
    const MappedFile file(path, O_RDONLY);
    Places failed;
    std::optional<CachedLbp> lbp = DecodeLbpData(file.Bytes(), failed);
    DamagedRecords::Get().Note(file.Identity(), failed);
    return lbp;
}

namespace {

// A record's bytes, header first.
class RecordBytes {
public:
    RecordBytes(Kind kind, int id, std::uint64_t tag) : m_bytes(sizeof(RecordHeader)) {
        m_header.kind = kind;
        m_header.id = id;
        m_header.tag = tag;
    }
    template <class T>
    void Write(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        WriteBytes(&value, sizeof(T));
    }
    void WriteBytes(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), bytes, bytes + size);
    }
    std::vector<std::uint8_t> Finish() && {
        m_header.length = m_bytes.size() - sizeof(RecordHeader);
        m_header.payload = XXH3_64bits(m_bytes.data() + sizeof(RecordHeader), m_header.length);
        m_header.checksum = HeaderChecksum(m_header);
        std::memcpy(m_bytes.data(), &m_header, sizeof(m_header));
        return std::move(m_bytes);
    }

private:
    RecordHeader m_header{};
    std::vector<std::uint8_t> m_bytes;
};

std::vector<std::uint8_t> EntryRecord(const GalleryEntry& entry) {
    RecordBytes out(Kind::Entry, entry.id, StampsDigest(entry.stamps));
    out.Write(entry.stamps);
    out.Write(static_cast<std::uint32_t>(entry.skipped.size()));
    out.WriteBytes(entry.skipped.data(), entry.skipped.size());
    if (entry.skipped.empty()) {
        out.WriteBytes(entry.faces.data(), entry.faces.size());
        out.Write(entry.weights);
        out.Write(entry.offsets);
        out.Write(entry.coeffs);
        out.Write(entry.normCoeffs);
    }
    return std::move(out).Finish();
}

std::vector<std::uint8_t> LbpRecord(const CachedLbpPerson& lbp) {
    RecordBytes out(Kind::Lbp, lbp.id, StampsDigest(lbp.stamps));
    const std::vector<LbpFeatures>& faces = lbp.person->faces;
    out.Write(lbp.stamps);
    out.Write(static_cast<std::uint32_t>(faces.size()));
    out.Write(static_cast<std::uint32_t>(faces.empty() ? 0 : faces[0].size()));
    for (const LbpFeatures& face : faces) {
        const std::vector<std::uint8_t> packed = PackLbpFeatures(face);
        out.Write(static_cast<std::uint32_t>(packed.size()));
        out.WriteBytes(packed.data(), packed.size());
    }
    return std::move(out).Finish();
}

std::vector<std::uint8_t> RemovalRecord(int id) {
    return RecordBytes(Kind::Removal, id, 0).Finish();
}

std::vector<std::uint8_t> DecisionRecord(const CachedLbpDecision& cached) {
    RecordBytes out(Kind::Decision, 0, cached.fittedFor);
    out.Write(cached.decision.centre);
    out.Write(cached.decision.spread);
    out.Write(cached.decision.threshold);
    out.Write(static_cast<std::uint64_t>(cached.decision.sample));
    return std::move(out).Finish();
}

// A record of the file as it will be: kept from the old file, or new.
struct Planned {
    std::span<const std::uint8_t> kept;  // the old record's bytes, header and payload
    std::vector<std::uint8_t> fresh;
    bool IsNew() const { return kept.empty(); }
    std::size_t Size() const { return IsNew() ? fresh.size() : kept.size(); }
};

std::span<const std::uint8_t> BytesOf(std::span<const std::uint8_t> file, const Record& record) {
    return file.subspan(record.at, record.Size());
}

// The records the file should hold, in the order a fresh file holds them (person by person, the
// decision last), with removals for whom the old file holds and the entries do not.
struct Plan {
    std::vector<Planned> records;
    std::vector<std::vector<std::uint8_t>> removals;
};

// The current record of the id in one of the log's kinds if it has this tag and was not found
// damaged: a damaged one is written again rather than kept.
const Record* Current(const Log* log, const FileId& file, const std::map<int, Record> Log::*kind,
                      int id, std::uint64_t tag) {
    if (!log) return nullptr;
    const auto record = (log->*kind).find(id);
    return record != (log->*kind).end() && record->second.header.tag == tag &&
                   !DamagedRecords::Get().Contains(file, record->second.at)
               ? &record->second
               : nullptr;
}

Plan MakePlan(std::span<const std::uint8_t> file, const FileId& fileId, const Log* log,
              const std::vector<std::shared_ptr<const GalleryEntry>>& entries,
              const std::vector<CachedLbpPerson>& lbp,
              const std::optional<CachedLbpDecision>& decision) {
    Plan plan;
    // New records are made on all cores: the faces are most of the bytes.
    std::vector<std::array<Planned, 2>> perEntry(entries.size());
    ParallelFor(
        entries.size(),
        [&](std::size_t i) {
            const GalleryEntry& entry = *entries[i];
            const std::uint64_t tag = StampsDigest(entry.stamps);
            auto& [entryRecord, lbpRecord] = perEntry[i];
            if (const Record* kept = Current(log, fileId, &Log::entries, entry.id, tag))
                entryRecord.kept = BytesOf(file, *kept);
            else
                entryRecord.fresh = EntryRecord(entry);
            const auto fresh = std::lower_bound(
                lbp.begin(), lbp.end(), entry.id,
                [](const CachedLbpPerson& person, int id) { return person.id < id; });
            if (const Record* kept = Current(log, fileId, &Log::lbp, entry.id, tag))
                lbpRecord.kept = BytesOf(file, *kept);
            else if (fresh != lbp.end() && fresh->id == entry.id && fresh->person &&
                     fresh->stamps == entry.stamps)
                lbpRecord.fresh = LbpRecord(*fresh);
        },
        nullptr);
    for (auto& records : perEntry)
        for (Planned& record : records)
            if (record.Size() > 0) plan.records.push_back(std::move(record));
    const Record* keptDecision =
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

// A new file of the planned records, renamed over the path.
CacheWrite WriteWhole(const std::string& path, const StoreIdentity& identity, const Plan& plan) {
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
    const FileHeader header = MakeFileHeader(identity);
    bool written = std::fwrite(&header, sizeof(header), 1, file) == 1;
    CacheWrite result{false, true, sizeof(header)};
    for (const Planned& record : plan.records) {
        const std::uint8_t* bytes = record.IsNew() ? record.fresh.data() : record.kept.data();
        written = written && std::fwrite(bytes, 1, record.Size(), file) == record.Size();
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
                          const std::optional<CachedLbpDecision>& decision) {
    // Appenders follow one another; a reader needs no lock, the checksums tell it what is whole.
    const MappedFile old(path, O_RDWR, MappedFile::Lock::Exclusive);
    std::optional<Log> log;
    if (old.Regular() && old.StillAt(path)) log = ReadLog(old.Bytes());
    if (log && (!log->whole || !(log->identity == identity))) log.reset();
    const Plan plan =
        MakePlan(old.Bytes(), old.Identity(), log ? &*log : nullptr, entries, lbp, decision);
    if (!log) return WriteWhole(path, identity, plan);

    std::size_t live = sizeof(FileHeader), appended = 0;
    for (const Planned& record : plan.records) {
        live += record.Size();
        if (record.IsNew()) appended += record.Size();
    }
    for (const auto& removal : plan.removals) appended += removal.size();
    if (appended == 0) return {true, false, 0};
    // More than half of the file no longer current: written afresh.
    if (log->size + appended > 2 * live) return WriteWhole(path, identity, plan);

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
