/*
 * Turns gallery entries, lbp persons and the decision into checksummed records and back, and
 * replays a file's bytes as a log of them. The writers fill a RecordBytes, whose Finish seals the
 * header over the payload. ReadCacheLog checks headers alone and keeps views of the payloads, so
 * the bytes must outlive the log; a payload is hashed only when a Decode function reads it. A
 * kind's writer and decoder must handle the same fields in the same order.
 */
#include "recognition/CacheRecords.h"

#include <xxhash.h>

#include <cstring>
#include <memory>

#include "recognition/LbpPacking.h"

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

// Hashes the bytes in front of the checksum field, so that field must stay last: in the 40-byte
// record header it covers the first 32.
template <class Header>
std::uint64_t CacheHeaderChecksum(const Header& header) {
    return XXH3_64bits(&header, offsetof(Header, checksum));
}

}  // namespace

CacheFileHeader MakeCacheFileHeader(const StoreIdentity& identity) {
    CacheFileHeader header{};
    std::memcpy(header.magic, kMagic, sizeof(kMagic));
    header.version = kVersion;
    header.identity = identity;
    header.checksum = CacheHeaderChecksum(header);
    return header;
}

std::optional<CacheLog> ReadCacheLog(std::span<const std::uint8_t> bytes) {
    CacheFileHeader file;
    if (bytes.size() < sizeof(file)) return std::nullopt;
    std::memcpy(&file, bytes.data(), sizeof(file));
    if (std::memcmp(file.magic, kMagic, sizeof(kMagic)) != 0 || file.version != kVersion ||
        file.zero != 0 || file.checksum != CacheHeaderChecksum(file))
        return std::nullopt;
    CacheLog log;
    log.identity = file.identity;
    log.size = bytes.size();
    std::size_t at = sizeof(file);
    while (bytes.size() - at >= sizeof(CacheRecordHeader)) {
        CacheRecord record;
        std::memcpy(&record.header, bytes.data() + at, sizeof(CacheRecordHeader));
        const CacheRecordHeader& header = record.header;
        // The checksum is compared first, so a damaged length is not used. With 100 bytes left a
        // payload may take 60; measuring against what is left, not adding to the offset, keeps a
        // huge length from overflowing. The walk ends here because only the length tells where the
        // next record starts.
        if (header.checksum != CacheHeaderChecksum(header) ||
            header.length > bytes.size() - at - sizeof(CacheRecordHeader))
            break;
        record.at = at;
        record.payload = bytes.subspan(at + sizeof(CacheRecordHeader), header.length);
        // Moved on before the kind is looked at, so a record of an unknown kind is stepped over
        // and the walk goes on.
        at += record.Size();
        switch (header.kind) {
            case CacheRecordKind::Entry:
                log.entries.insert_or_assign(header.id, record);
                break;
            case CacheRecordKind::Lbp:
                log.lbp.insert_or_assign(header.id, record);
                break;
            case CacheRecordKind::Removal:
                // Order matters: a removal drops only what came before it, and a record appended
                // after it brings the id back.
                log.entries.erase(header.id);
                log.lbp.erase(header.id);
                break;
            case CacheRecordKind::Decision:
                log.decision = record;
                break;
        }
    }
    // False after a bad header, and also when fewer than 40 bytes trail the last record; the
    // records before that point are still returned.
    log.whole = at == bytes.size();
    return log;
}
namespace {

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
    // Empty when too few bytes are left, and also for a size of 0, so only a caller asking for a
    // nonzero size can read empty as failure.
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

// A record's bytes, header first.
class RecordBytes {
public:
    RecordBytes(CacheRecordKind kind, int id, std::uint64_t tag)
        : m_bytes(sizeof(CacheRecordHeader)) {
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
    // The header checksum covers the length and the payload's hash, so it is taken last and the
    // header then copied into the room kept for it in front. Callable on an rvalue only, because
    // it moves the buffer out.
    std::vector<std::uint8_t> Finish() && {
        m_header.length = m_bytes.size() - sizeof(CacheRecordHeader);
        m_header.payload = XXH3_64bits(m_bytes.data() + sizeof(CacheRecordHeader), m_header.length);
        m_header.checksum = CacheHeaderChecksum(m_header);
        std::memcpy(m_bytes.data(), &m_header, sizeof(m_header));
        return std::move(m_bytes);
    }

private:
    CacheRecordHeader m_header{};
    std::vector<std::uint8_t> m_bytes;
};

}  // namespace

bool DecodeEntryRecord(const CacheRecord& record, const std::shared_ptr<const BytesKeeper>& holder,
                       GalleryEntry& entry) {
    // The entry is filled as the payload is read, so after false it may be half written and must
    // not be used.
    if (!record.Intact() || record.header.id <= 0) return false;
    Reader in(record.payload);
    entry.id = record.header.id;
    std::uint32_t reasonLength = 0;
    if (!in.Read(entry.stamps) || !in.Read(reasonLength) || reasonLength > kMaxReasonLength)
        return false;
    entry.skipped.resize(reasonLength);
    if (!in.ReadBytes(entry.skipped.data(), reasonLength)) return false;
    // A reason means that no faces were kept, and then nothing may follow it; EntryRecord writes
    // by the same test.
    if (entry.skipped.empty()) {
        const std::span<const std::uint8_t> faces = in.Take(kFaceBytes);
        if (faces.empty() || !in.Read(entry.weights) || !in.Read(entry.offsets) ||
            !in.Read(entry.coeffs) || !in.Read(entry.normCoeffs))
            return false;
        entry.faces = holder ? SharedBytes(faces, holder)
                             : SharedBytes(std::vector<std::uint8_t>(faces.begin(), faces.end()));
    }
    // Bytes left over fail as well as bytes lacking, and the stamps read must give the digest the
    // header carries.
    return in.Left() == 0 && StampsDigest(entry.stamps) == record.header.tag;
}

bool DecodeLbpRecord(const CacheRecord& record, CachedLbpPerson& cached) {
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
    // Handed over once every face has unpacked, though the checks below can still fail with it
    // set.
    cached.person = std::move(person);
    return in.Left() == 0 && StampsDigest(cached.stamps) == record.header.tag;
}

bool DecodeDecisionRecord(const CacheRecord& record, CachedLbpDecision& cached) {
    if (!record.Intact()) return false;
    Reader in(record.payload);
    std::uint64_t sample = 0;
    // For a decision the tag is the fittedFor value itself, not a digest of stamps; nothing here
    // compares it.
    cached.fittedFor = record.header.tag;
    LbpDecision& decision = cached.decision;
    if (!in.Read(decision.centre) || !in.Read(decision.spread) || !in.Read(decision.threshold) ||
        !in.Read(sample) || in.Left() != 0)
        return false;
    decision.sample = sample;
    return true;
}

std::vector<std::uint8_t> EntryRecord(const GalleryEntry& entry) {
    RecordBytes out(CacheRecordKind::Entry, entry.id, StampsDigest(entry.stamps));
    out.Write(entry.stamps);
    out.Write(static_cast<std::uint32_t>(entry.skipped.size()));
    out.WriteBytes(entry.skipped.data(), entry.skipped.size());
    if (entry.skipped.empty()) {
        // Written without a length: the decoder takes exactly kFaceBytes, so the faces must have
        // that size.
        out.WriteBytes(entry.faces.data(), entry.faces.size());
        out.Write(entry.weights);
        out.Write(entry.offsets);
        out.Write(entry.coeffs);
        out.Write(entry.normCoeffs);
    }
    return std::move(out).Finish();
}

std::vector<std::uint8_t> LbpRecord(const CachedLbpPerson& lbp) {
    RecordBytes out(CacheRecordKind::Lbp, lbp.id, StampsDigest(lbp.stamps));
    const std::vector<LbpFeatures>& faces = lbp.person->faces;
    out.Write(lbp.stamps);
    out.Write(static_cast<std::uint32_t>(faces.size()));
    // One count serves all the faces: the decoder unpacks each with it, so they must be equally
    // long.
    out.Write(static_cast<std::uint32_t>(faces.empty() ? 0 : faces[0].size()));
    for (const LbpFeatures& face : faces) {
        const std::vector<std::uint8_t> packed = PackLbpFeatures(face);
        out.Write(static_cast<std::uint32_t>(packed.size()));
        out.WriteBytes(packed.data(), packed.size());
    }
    return std::move(out).Finish();
}

std::vector<std::uint8_t> RemovalRecord(int id) {
    // No payload: the 40-byte header is the whole record, as ReadCacheLog acts on its id alone.
    return RecordBytes(CacheRecordKind::Removal, id, 0).Finish();
}

std::vector<std::uint8_t> DecisionRecord(const CachedLbpDecision& cached) {
    // The id is 0 because the log holds a single decision, the last one written, and does not look
    // it up by id.
    RecordBytes out(CacheRecordKind::Decision, 0, cached.fittedFor);
    out.Write(cached.decision.centre);
    out.Write(cached.decision.spread);
    out.Write(cached.decision.threshold);
    out.Write(static_cast<std::uint64_t>(cached.decision.sample));
    return std::move(out).Finish();
}
