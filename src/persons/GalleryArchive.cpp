/*
 * Packs the gallery's face.db and image files into one tar file and reads such a file back into
 * NewPerson values for PersonStore to save. Export opens the store, holds a ReadLock, and has
 * WriteArchive pass the files through TarWriter into a PartialArchive, which takes the final name
 * last. Import runs TarReader, ManifestProblem and ReadPersons in that order, each relying on what
 * the one before has checked, and opens the target store only after all three pass. Helpers report
 * failure as a message and success as empty text; a DbException is turned into a message too.
 */
#include "persons/GalleryArchive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>
#include <xxhash.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <system_error>

#include "db/DbConnection.h"
#include "db/DbException.h"
#include "persons/FileEnv.h"
#include "persons/PersonStore.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

constexpr const char* kManifestName = "manifest";
constexpr const char* kManifestTitle = "orvanta gallery archive";
constexpr const char* kDbName = "face.db";
constexpr const char* kImagesFolder = "images/";
// What an archive may make the import hold in memory: a gallery of 100,000 persons with
// photographs of a few megabytes each.
constexpr la_int64_t kMaxEntryBytes = la_int64_t{256} << 20;
constexpr la_int64_t kMaxArchiveBytes = la_int64_t{8} << 30;
// The 2 stands for the manifest and face.db; with thirteen files a person the limit comes to
// 1,300,002 entries.
constexpr std::size_t kMaxEntries = 2 + std::size_t{100000} * PersonStore::kFileCount;

// Ends the import's messages, and brings its own colon, so the text before it must not end in one.
constexpr const char* kNothingImported = ": nothing was imported";

// Gives the high half first, each half padded with zeros to 16 digits, so the text has 32
// characters whatever the hash. ManifestProblem compares these texts, so a change of order or
// padding would make existing archives fail their check.
std::string Checksum(const Bytes& bytes) {
    const XXH128_hash_t hash = XXH3_128bits(bytes.data(), bytes.size());
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(hash.high64),
                  static_cast<unsigned long long>(hash.low64));
    return text;
}

// One file's line in the manifest: checksum, size and name with a space between. ManifestProblem
// reads it back word by word, so a name must hold no white space.
struct ManifestLine {
    std::string checksum;
    std::size_t size = 0;
    std::string name;
};

ManifestLine Describe(const std::string& name, const Bytes& bytes) {
    return {Checksum(bytes), bytes.size(), name};
}

// The title and the format come before the file lines, so a reader can refuse a format it does not
// know before it interprets the rest.
Bytes ManifestBytes(const std::vector<ManifestLine>& lines) {
    std::string text =
        std::string(kManifestTitle) + "\nformat " + std::to_string(kGalleryArchiveFormat) + "\n";
    for (const ManifestLine& line : lines)
        text += line.checksum + " " + std::to_string(line.size) + " " + line.name + "\n";
    return Bytes(text.begin(), text.end());
}

// A person's file as the archive names it.
std::string EntryName(const std::string& path) {
    // Only the last part of the path is kept, so the archive does not depend on where the gallery
    // stood: /data/images/1img0.jpg becomes images/1img0.jpg.
    return kImagesFolder + fs::path(path).filename().string();
}

// An open read transaction: with SQLite's rollback journal (face.db's), no one else can commit a
// change to face.db until it ends, so the persons read and their files stay as they are (files
// are written before their rows commit and removed after).
class ReadLock {
public:
    explicit ReadLock(DbConnection& db) : m_db(db) {
        m_db.RunStatement("begin;");
        // A deferred transaction takes its lock at its first read.
        m_db.RunScalarQuery("select count(*) from sqlite_master;");
    }
    // Nothing was written under the lock, so a rollback is enough to end it. The exception must
    // stop here, as one leaving a destructor would end the program.
    ~ReadLock() {
        try {
            m_db.RunStatement("rollback;");
        } catch (const DbException&) {
            // Closing the connection ends it as well.
        }
    }
    ReadLock(const ReadLock&) = delete;
    ReadLock& operator=(const ReadLock&) = delete;

private:
    DbConnection& m_db;
};

// The new archive under a temporary name beside its own, removed unless it was put in place.
class PartialArchive {
public:
    // mkstemp replaces the X's in m_path itself, so m_path then holds the real name. It creates
    // the file readable and writable by its owner only, which the archive keeps. Being in the
    // archive's own folder, the file can be given its final name by a hard link.
    explicit PartialArchive(const std::string& archivePath) : m_path(archivePath + ".XXXXXX") {
        m_fd = ::mkstemp(m_path.data());
    }
    ~PartialArchive() {
        if (m_fd >= 0) ::close(m_fd);
        if (!m_placed) ::unlink(m_path.c_str());
    }
    PartialArchive(const PartialArchive&) = delete;
    PartialArchive& operator=(const PartialArchive&) = delete;

    int Fd() const { return m_fd; }
    // Syncs the file and gives it the archive's name, which must still be free.
    std::error_code Place(const std::string& archivePath) {
        // The data is synced before the name appears, so a crash cannot leave the final name on
        // unwritten contents. The exchange clears m_fd even when close fails, so the destructor
        // does not close that number again. link fails if the name is taken, where rename would
        // replace the file there.
        if (::fsync(m_fd) != 0 || ::close(std::exchange(m_fd, -1)) != 0 ||
            ::link(m_path.c_str(), archivePath.c_str()) != 0)
            return {errno, std::generic_category()};
        ::unlink(m_path.c_str());
        // Set only once the final name exists; on an earlier return the destructor still removes
        // the temporary file.
        m_placed = true;
        return {};
    }

private:
    std::string m_path;
    int m_fd = -1;
    bool m_placed = false;
};

// A tar file written entry by entry.
class TarWriter {
public:
    TarWriter() : m_archive(archive_write_new()) {}
    ~TarWriter() { archive_write_free(m_archive); }
    TarWriter(const TarWriter&) = delete;
    TarWriter& operator=(const TarWriter&) = delete;

    // The descriptor stays with PartialArchive, which syncs and closes it after Close has written
    // the last blocks.
    std::string Open(int fd) {
        // POSIX tar, with pax headers only where a name or a size needs them.
        if (archive_write_set_format_pax_restricted(m_archive) != ARCHIVE_OK ||
            archive_write_open_fd(m_archive, fd) != ARCHIVE_OK)
            return Problem();
        return {};
    }
    std::string Add(const std::string& name, const Bytes& bytes) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        // The tar header precedes the data and states its length, so the size must be set before
        // the header is written. A shorter write than this counts as a failure below.
        archive_entry_set_size(entry, static_cast<la_int64_t>(bytes.size()));
        archive_entry_set_mtime(entry, m_now, 0);
        const bool written = archive_write_header(m_archive, entry) == ARCHIVE_OK &&
                             archive_write_data(m_archive, bytes.data(), bytes.size()) ==
                                 static_cast<la_ssize_t>(bytes.size());
        archive_entry_free(entry);
        return written ? std::string() : Problem();
    }
    // Writes what is still buffered and the end-of-archive mark. It has to be called before the
    // file is placed, because an error met in the destructor would go unreported.
    std::string Close() {
        return archive_write_close(m_archive) == ARCHIVE_OK ? std::string() : Problem();
    }

private:
    std::string Problem() const {
        const char* text = archive_error_string(m_archive);
        return "Could not write the archive: " + std::string(text ? text : "unknown error");
    }

    archive* m_archive;
    // Taken once, so that all entries of an archive carry the same time.
    std::time_t m_now = std::time(nullptr);
};

std::string ReadProblem(const std::string& path, const std::error_code& error) {
    return "Could not read " + path + ": " + error.message() + ": nothing was exported";
}

// The caller must hold the ReadLock, so that dbBytes, ids and the files describe the same state.
// Each file is hashed in a first pass and read again and written in a second, in the order of the
// manifest's lines. On every early return PartialArchive removes what was written.
std::string WriteArchive(PersonStore& store, const std::vector<int>& ids, const Bytes& dbBytes,
                         const std::string& archivePath) {
    FileEnv& files = CurrentFileEnv();
    // The manifest comes first, so the files are read once for their checksums and once more
    // to be written: the gallery need not fit in memory.
    std::vector<ManifestLine> lines{Describe(kDbName, dbBytes)};
    Bytes bytes;
    for (const int id : ids) {
        for (const std::string& path : store.FilePaths(id)) {
            if (const std::error_code error = files.ReadFile(path, bytes))
                return ReadProblem(path, error);
            lines.push_back(Describe(EntryName(path), bytes));
        }
    }
    PartialArchive partial(archivePath);
    if (partial.Fd() < 0)
        return "Could not create the archive beside " + archivePath + ": " +
               std::generic_category().message(errno);
    // Declared after partial and therefore destroyed before it, while the descriptor that
    // libarchive may still write to is open.
    TarWriter tar;
    std::string problem = tar.Open(partial.Fd());
    if (problem.empty()) problem = tar.Add(kManifestName, ManifestBytes(lines));
    if (problem.empty()) problem = tar.Add(kDbName, dbBytes);
    // Starts at 1 because lines[0] is face.db, which has just been added from memory.
    for (std::size_t i = 1; i < lines.size() && problem.empty(); ++i) {
        // Undoes EntryName: images/1img0.jpg loses its first 7 characters and 1img0.jpg is
        // appended to the store's folder, whose path must end in a slash.
        const std::string path =
            store.ImagesPath() + lines[i].name.substr(std::strlen(kImagesFolder));
        if (const std::error_code error = files.ReadFile(path, bytes))
            return ReadProblem(path, error);
        // The read lock holds back other users of face.db, not a program that writes to images/
        // directly. Without this test such a change would give an archive whose own checksums fail
        // at import.
        if (Checksum(bytes) != lines[i].checksum)
            return path + " changed while it was being exported: nothing was exported";
        problem = tar.Add(lines[i].name, bytes);
    }
    if (problem.empty()) problem = tar.Close();
    if (!problem.empty()) return problem;
    if (const std::error_code error = partial.Place(archivePath))
        return "Could not write the archive " + archivePath + ": " + error.message();
    return {};
}

struct Entry {
    std::string name;
    Bytes bytes;
};

// A name the import takes: the manifest, face.db or a plain file name under images/. No
// absolute path, no "." or "..", no folder but images/.
bool IsGalleryName(const std::string& name) {
    if (name == kManifestName || name == kDbName) return true;
    const std::string folder = kImagesFolder;
    if (name.compare(0, folder.size(), folder) != 0) return false;
    const std::string file = name.substr(folder.size());
    return !file.empty() && file != "." && file != ".." && file.find('/') == std::string::npos;
}

// A tar file read entry by entry, every entry checked before its bytes are read.
class TarReader {
public:
    TarReader() : m_archive(archive_read_new()) {}
    ~TarReader() { archive_read_free(m_archive); }
    TarReader(const TarReader&) = delete;
    TarReader& operator=(const TarReader&) = delete;

    // Appends the entries in archive order, which ManifestProblem needs to see that the manifest
    // is first. After a failure, entries may hold those read so far, and the caller must not use
    // them.
    std::string ReadAll(const std::string& path, std::vector<Entry>& entries) {
        // Plain tar only: no compression, no other format.
        archive_read_support_format_tar(m_archive);
        if (archive_read_open_filename(m_archive, path.c_str(), 1 << 16) != ARCHIVE_OK)
            return Damaged();
        la_int64_t total = 0;
        std::set<std::string> names;
        for (;;) {
            archive_entry* entry = nullptr;
            const int result = archive_read_next_header(m_archive, &entry);
            if (result == ARCHIVE_EOF) return {};
            if (result != ARCHIVE_OK) return Damaged();
            const char* pathname = archive_entry_pathname(entry);
            // An entry without a name becomes empty text, which IsGalleryName refuses.
            const std::string name = pathname ? pathname : "";
            const std::string quoted = "The archive's entry \"" + name + "\"";
            if (!IsGalleryName(name))
                return quoted + " is not the name of a gallery's file" + kNothingImported;
            // A tar hard link can be reported with the type of a regular file, so it is asked
            // about separately.
            if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry))
                return quoted + " is not a plain file" + kNothingImported;
            if (!names.insert(name).second) return quoted + " is there twice" + kNothingImported;
            // The tests run in order and stop at the first that holds: total grows only by a size
            // already known to lie between 0 and 256 MiB, so it cannot overflow. The memory is
            // allocated only after all of them pass.
            const la_int64_t size = archive_entry_size(entry);
            if (!archive_entry_size_is_set(entry) || size < 0 || size > kMaxEntryBytes ||
                (total += size) > kMaxArchiveBytes || names.size() > kMaxEntries)
                return "The archive is larger than a gallery archive may be" +
                       std::string(kNothingImported);
            Bytes bytes(static_cast<std::size_t>(size));
            // An empty entry has nothing to read. For others, fewer bytes than the header promised
            // means the archive was cut short.
            if (size > 0 && archive_read_data(m_archive, bytes.data(), bytes.size()) !=
                                static_cast<la_ssize_t>(size))
                return Damaged();
            entries.push_back({name, std::move(bytes)});
        }
    }

private:
    std::string Damaged() const {
        const char* text = archive_error_string(m_archive);
        return "The archive cannot be read (" + std::string(text ? text : "not a tar file") + ")" +
               kNothingImported;
    }

    archive* m_archive;
};

std::string Damaged(const std::string& what) {
    return "The archive is damaged: " + what + kNothingImported;
}

// Checks the manifest (the first entry) against the other entries.
std::string ManifestProblem(const std::vector<Entry>& entries) {
    if (entries.empty() || entries[0].name != kManifestName)
        return std::string(
                   "The file is not a gallery archive of Orvanta: it does not begin with "
                   "its manifest") +
               kNothingImported;
    std::istringstream text(std::string(entries[0].bytes.begin(), entries[0].bytes.end()));
    std::string title, formatWord;
    long long format = 0;
    std::getline(text, title);
    if (title != kManifestTitle || !(text >> formatWord >> format) || formatWord != "format" ||
        format < 1)
        return Damaged("its manifest does not name its format");
    if (format > kGalleryArchiveFormat)
        return "The archive was written by a newer version of Orvanta (archive format " +
               std::to_string(format) + "; this version reads format " +
               std::to_string(kGalleryArchiveFormat) + " and earlier)" + kNothingImported;
    std::map<std::string, ManifestLine> listed;
    for (ManifestLine line; text >> line.checksum >> line.size >> line.name;)
        if (!listed.emplace(line.name, line).second)
            return Damaged("its manifest lists " + line.name + " twice");
    // A size that is not a number also ends the loop, with text left over, and is caught here. A
    // last line that stops before its name ends at the end of the text; it is not listed, so the
    // count or the lookup below fails.
    if (!(text >> std::ws).eof()) return Damaged("its manifest cannot be read");
    // The manifest does not list itself, hence the 1 taken off. Names are unique on both sides, so
    // once the counts agree and each entry is found in the list, no listed file can be missing.
    if (listed.size() != entries.size() - 1)
        return Damaged("its manifest lists " + std::to_string(listed.size()) +
                       " files, and it holds " + std::to_string(entries.size() - 1));
    for (std::size_t i = 1; i < entries.size(); ++i) {
        const auto line = listed.find(entries[i].name);
        if (line == listed.end()) return Damaged(entries[i].name + " is not in its manifest");
        if (line->second.size != entries[i].bytes.size() ||
            line->second.checksum != Checksum(entries[i].bytes))
            return Damaged(entries[i].name + " does not match its checksum");
    }
    return {};
}

// The archive's persons, each whole, read from its face.db and its images/ entries.
std::string ReadPersons(std::vector<Entry>& entries, std::vector<NewPerson>& persons) {
    std::map<std::string, Bytes*> images;
    const Bytes* dbBytes = nullptr;
    for (Entry& entry : entries) {
        if (entry.name == kDbName)
            dbBytes = &entry.bytes;
        else if (entry.name != kManifestName)
            images.emplace(entry.name, &entry.bytes);
    }
    if (!dbBytes) return Damaged("it holds no face.db");
    try {
        DbConnection db;
        db.OpenCopyOf(*dbBytes);
        // The archive's names are the store's paths in a folder named images/.
        PersonStore source(db, kImagesFolder);
        // Checked before any row is read, because the store reads columns by their position.
        if (const std::string problem = source.LayoutProblem(); !problem.empty())
            return "The archive's " + problem + kNothingImported;
        for (const PersonRow& row : source.Persons()) {
            const std::string person = "person " + std::to_string(row.id);
            // The archive's id is used only to find the person's rows and files; it is not carried
            // over, as the import gives new ids.
            NewPerson added{static_cast<float>(row.threshold), row.details, {}, {}};
            const std::optional<CoeffTable> coeffs = source.NormCoeffs(row.id);
            if (!coeffs) return Damaged(person + " of its face.db has not six coeff rows");
            added.normCoeffs = *coeffs;
            // The files are collected in the order of FilePaths, which WriteFiles relies on when
            // it pairs files[i] with the i-th path of the new id.
            for (const std::string& name : source.FilePaths(row.id)) {
                const auto image = images.find(name);
                if (image == images.end())
                    return Damaged(person + " of its face.db has no file " + name);
                added.files.push_back(std::move(*image->second));
                // What has been claimed is taken out, so whatever remains after the last person
                // belongs to nobody.
                images.erase(image);
            }
            persons.push_back(std::move(added));
        }
    } catch (const DbException& error) {
        return "The archive's face.db cannot be read (" + std::string(error.what()) + ")" +
               kNothingImported;
    }
    if (!images.empty())
        return Damaged(images.begin()->first + " belongs to no person of its face.db");
    return {};
}

}  // namespace

GalleryArchiveOutcome ExportGallery(const FileLocations& locations,
                                    const std::string& archivePath) {
    std::error_code error;
    // symlink_status does not follow links, so a link to nothing counts as existing too. This
    // spares the work early; the link call in Place still decides if the name is taken meanwhile.
    if (fs::exists(fs::symlink_status(archivePath, error)))
        return {archivePath + " already exists: nothing was exported", {}};
    try {
        DbConnection db;
        PersonStore store(db, locations.imagesPath);
        if (std::string problem = store.Open(locations.dbPath, PersonStore::IfMissing::Leave);
            !problem.empty())
            return {problem + ": nothing was exported", {}};
        // With IfMissing::Leave, a missing face.db beside an images/ without persons' files is no
        // problem to Open, which then leaves the connection closed.
        if (!db.IsOpen())
            return {"There is no gallery to export: " + locations.dbPath + " does not exist", {}};
        // Taken after Open, which may need a write transaction of its own to remove leftovers, and
        // held until WriteArchive has returned. Declared after db, it ends before the connection
        // does.
        const ReadLock lock(db);
        std::vector<int> ids;
        for (const PersonRow& person : store.Persons()) ids.push_back(person.id);
        if (std::string problem = WriteArchive(store, ids, db.Bytes(), archivePath);
            !problem.empty())
            return {problem, {}};
        return {{}, ids};
    } catch (const DbException& error) {
        return {
            "face.db cannot be read (" + std::string(error.what()) + "): nothing was exported",
            {}};
    }
}

// An archive without persons is a success with no ids, so callers must look at problem, not at
// ids, to tell whether the import worked.
GalleryArchiveOutcome ImportGallery(const FileLocations& locations,
                                    const std::string& archivePath) {
    std::vector<Entry> entries;
    std::vector<NewPerson> persons;
    std::string problem = TarReader().ReadAll(archivePath, entries);
    if (problem.empty()) problem = ManifestProblem(entries);
    if (problem.empty()) problem = ReadPersons(entries, persons);
    if (!problem.empty()) return {problem, {}};
    // Frees the copy of face.db and the manifest before the save; the image bytes already belong
    // to persons.
    entries.clear();
    try {
        DbConnection db;
        PersonStore target(db, locations.imagesPath);
        // Create may make a new face.db, so it comes only after the archive has passed every
        // check.
        if (problem = target.Open(locations.dbPath, PersonStore::IfMissing::Create);
            !problem.empty())
            return {problem + kNothingImported, {}};
        std::vector<int> ids = target.AddPersons(persons, problem);
        if (!problem.empty()) return {problem + kNothingImported, {}};
        return {{}, ids};
    } catch (const DbException& error) {
        return {
            "face.db cannot be written (" + std::string(error.what()) + ")" + kNothingImported,
            {}};
    }
}
