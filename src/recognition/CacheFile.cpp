#include "recognition/CacheFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "persons/CacheTemporaries.h"
#include "recognition/ParallelFor.h"

namespace {

constexpr char kMagic[8] = {'O', 'R', 'V', 'N', 'C', 'A', 'C', 'H'};
// Raise whenever the layout or the meaning of a kept number changes.
constexpr std::uint32_t kVersion = 1;
// Longer skip reasons are not ours.
constexpr std::uint32_t kMaxReasonLength = 4096;
constexpr std::size_t kFaceBytes = static_cast<std::size_t>(kFacesPerPerson) * kFacePixels;
// Larger files are not ours: about 60 KB per person, so room for some 70,000 persons.
constexpr std::uint64_t kMaxFileBytes = std::uint64_t{4} << 30;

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
    bool Skip(std::size_t size) {
        if (size > m_bytes.size() - m_at) return false;
        m_at += size;
        return true;
    }
    std::size_t Left() const { return m_bytes.size() - m_at; }
    std::size_t At() const { return m_at; }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_at = 0;
};

bool ReadStamp(Reader& in, FileStamp& stamp) {
    return in.Read(stamp.size) && in.Read(stamp.modifiedNs) && in.Read(stamp.changedNs) &&
           in.Read(stamp.inode) && in.Read(stamp.device);
}

// Reads an entry but its faces, which are left for FillFaces; facesAt is where they lie.
bool ReadEntry(Reader& in, int previousId, GalleryEntry& entry, std::size_t& facesAt) {
    std::int32_t id = 0;
    if (!in.Read(id) || id <= previousId) return false;
    entry.id = id;
    for (FileStamp& stamp : entry.stamps)
        if (!ReadStamp(in, stamp)) return false;
    std::uint32_t reasonLength = 0;
    if (!in.Read(reasonLength) || reasonLength > kMaxReasonLength) return false;
    entry.skipped.resize(reasonLength);
    if (!in.ReadBytes(entry.skipped.data(), reasonLength)) return false;
    if (!entry.skipped.empty()) return true;

    facesAt = in.At();
    return in.Skip(kFaceBytes) && in.Read(entry.weights) && in.Read(entry.offsets) &&
           in.Read(entry.coeffs) && in.Read(entry.normCoeffs);
}

}  // namespace

std::optional<CacheContents> DecodeCacheFile(std::span<const std::uint8_t> bytes) {
    Reader in(bytes);
    char magic[sizeof(kMagic)];
    std::uint32_t version = 0, count = 0;
    CacheContents contents;
    StoreIdentity& identity = contents.identity;
    if (!in.Read(magic) || std::memcmp(magic, kMagic, sizeof(kMagic)) != 0 || !in.Read(version) ||
        version != kVersion || !in.Read(identity.dbDevice) || !in.Read(identity.dbInode) ||
        !in.Read(identity.imagesDevice) || !in.Read(identity.imagesInode) || !in.Read(count))
        return std::nullopt;
    // Entries are taken in as they are read, so a damaged count costs no more than the bytes.
    std::vector<std::size_t> facesAt;
    int previousId = 0;
    for (std::uint32_t e = 0; e < count; ++e) {
        GalleryEntry entry;
        std::size_t at = 0;
        if (!ReadEntry(in, previousId, entry, at)) return std::nullopt;
        previousId = entry.id;
        contents.entries.push_back(std::move(entry));
        facesAt.push_back(at);
    }
    const std::size_t checked = in.At();
    XXH64_hash_t checksum = 0;
    if (!in.Read(checksum) || in.Left() != 0) return std::nullopt;

    // The faces are nearly all of the bytes: they are copied on all cores while one of them
    // checks the whole.
    std::atomic<bool> intact{false};
    ParallelFor(
        contents.entries.size() + 1,
        [&](std::size_t i) {
            if (i == 0) {
                intact = checksum == XXH3_64bits(bytes.data(), checked);
                return;
            }
            GalleryEntry& entry = contents.entries[i - 1];
            if (!entry.skipped.empty()) return;
            const std::uint8_t* faces = bytes.data() + facesAt[i - 1];
            entry.faces.assign(faces, faces + kFaceBytes);
        },
        nullptr);
    if (!intact) return std::nullopt;
    return contents;
}

std::optional<CacheContents> ReadCacheFile(const std::string& path) {
    // Without blocking, so that a FIFO or a device of that name cannot hold the reader; only a
    // regular file of at most kMaxFileBytes is read.
    const int file = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) return std::nullopt;
    struct stat status {};
    std::optional<CacheContents> contents;
    if (fstat(file, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
        static_cast<std::uint64_t>(status.st_size) <= kMaxFileBytes) {
        const auto size = static_cast<std::size_t>(status.st_size);
        void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file, 0);
        if (mapped != MAP_FAILED) {
            contents = DecodeCacheFile({static_cast<const std::uint8_t*>(mapped), size});
            munmap(mapped, size);
        }
    }
    close(file);
    return contents;
}

namespace {

// Writes values one after another into a file, keeping the checksum of what was written.
class Writer {
public:
    explicit Writer(std::FILE* file) : m_file(file), m_state(XXH3_createState()) {
        if (!m_state || XXH3_64bits_reset(m_state) != XXH_OK) m_ok = false;
    }
    ~Writer() { XXH3_freeState(m_state); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    template <class T>
    void Write(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        WriteBytes(&value, sizeof(T));
    }
    void WriteBytes(const void* data, std::size_t size) {
        if (!m_ok) return;
        m_ok = std::fwrite(data, 1, size, m_file) == size &&
               XXH3_64bits_update(m_state, data, size) == XXH_OK;
    }
    // Appends the checksum; true when everything was written.
    bool Finish() {
        if (!m_ok) return false;
        const XXH64_hash_t checksum = XXH3_64bits_digest(m_state);
        return std::fwrite(&checksum, sizeof(checksum), 1, m_file) == 1;
    }

private:
    std::FILE* m_file;
    XXH3_state_t* m_state;
    bool m_ok = true;
};

void WriteEntry(Writer& out, const GalleryEntry& entry) {
    out.Write(static_cast<std::int32_t>(entry.id));
    for (const FileStamp& stamp : entry.stamps) {
        out.Write(stamp.size);
        out.Write(stamp.modifiedNs);
        out.Write(stamp.changedNs);
        out.Write(stamp.inode);
        out.Write(stamp.device);
    }
    out.Write(static_cast<std::uint32_t>(entry.skipped.size()));
    out.WriteBytes(entry.skipped.data(), entry.skipped.size());
    if (!entry.skipped.empty()) return;
    out.WriteBytes(entry.faces.data(), entry.faces.size());
    out.Write(entry.weights);
    out.Write(entry.offsets);
    out.Write(entry.coeffs);
    out.Write(entry.normCoeffs);
}

}  // namespace

bool WriteCacheFile(const std::string& path, const StoreIdentity& identity,
                    const std::vector<std::shared_ptr<const GalleryEntry>>& entries) {
    // A name of its own, so that two writers never share one file; made like any file the
    // program writes (the umask applies).
    const std::string temporary = NewCacheTemporaryPath(path);
    const int descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) return false;
    std::FILE* file = fdopen(descriptor, "wb");
    if (!file) {
        close(descriptor);
        unlink(temporary.c_str());
        return false;
    }
    bool written;
    {
        Writer out(file);
        out.WriteBytes(kMagic, sizeof(kMagic));
        out.Write(kVersion);
        out.Write(identity.dbDevice);
        out.Write(identity.dbInode);
        out.Write(identity.imagesDevice);
        out.Write(identity.imagesInode);
        out.Write(static_cast<std::uint32_t>(entries.size()));
        for (const auto& entry : entries) WriteEntry(out, *entry);
        written = out.Finish();
    }
    // No fsync: after a crash a damaged file fails its checksum and is rebuilt.
    written =
        std::fclose(file) == 0 && written && std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!written) unlink(temporary.c_str());
    return written;
}
