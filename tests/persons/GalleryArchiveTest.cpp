/*
 * Runs the command line program's export and import as child processes, then judges them by exit
 * code, output and what is left on disk. The fixture enrols two persons and exports them, and its
 * tests import that archive into working folders. The bad-archive cases take the good archive
 * apart with ReadTar, change its entries, write them back with WriteTar and expect a refusal that
 * leaves the gallery as it was. StoredPerson turns a person into text without the id, so that
 * persons stored under different ids can be compared with ==. The last two tests kill an import
 * partway and accept no half-imported archive.
 */
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>
#include <xxhash.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "common/ChildProcess.h"
#include "common/CliRun.h"
#include "common/Enrolment.h"
#include "common/MessageRecorder.h"
#include "common/PhotoSet.h"
#include "common/TempDir.h"
#include "db/DbConnection.h"
#include "persons/WholePersons.h"

namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& path) {
    // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
    // not a failure.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// One entry of a tar file as the tests write it: a plain file, or a link when `link` is set.
struct TarEntry {
    std::string name;
    std::string bytes;
    // The type 0 is the tests' own marker: WriteTar turns it into a regular entry with a hard link
    // target, because libarchive has no file type for hard links.
    unsigned type = AE_IFREG;  // AE_IFREG, AE_IFLNK (a symbolic link) or 0 (a hard link)
    std::string link{};
};

// Returns the entries in the archive's order, which Manifest and the bad-archive cases rely on:
// the manifest must come out as entry 0. Type and link keep their defaults, so each entry read
// here is taken for a plain file.
std::vector<TarEntry> ReadTar(const fs::path& path) {
    std::vector<TarEntry> entries;
    archive* tar = archive_read_new();
    archive_read_support_format_tar(tar);
    // EXPECT and not ASSERT: ASSERT returns without a value, which compiles only in a void
    // function.
    EXPECT_EQ(archive_read_open_filename(tar, path.c_str(), 1 << 16), ARCHIVE_OK);
    archive_entry* entry = nullptr;
    // Each result other than ARCHIVE_OK ends the loop, the end of the archive as well as an error.
    while (archive_read_next_header(tar, &entry) == ARCHIVE_OK) {
        // The buffer gets its full size from the header first, since archive_read_data fills
        // memory that is already there.
        std::string bytes(static_cast<std::size_t>(archive_entry_size(entry)), '\0');
        archive_read_data(tar, bytes.data(), bytes.size());
        entries.push_back({archive_entry_pathname(entry), bytes});
    }
    archive_read_free(tar);
    return entries;
}

void WriteTar(const fs::path& path, const std::vector<TarEntry>& entries) {
    archive* tar = archive_write_new();
    // Restricted pax writes plain ustar headers and adds extended ones just for entries that need
    // them.
    archive_write_set_format_pax_restricted(tar);
    ASSERT_EQ(archive_write_open_filename(tar, path.c_str()), ARCHIVE_OK);
    // Names and link targets go in unchecked, as the bad-archive cases need: "../x", an absolute
    // path or the same name twice are written as given.
    for (const TarEntry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        archive_entry_set_perm(entry, 0644);
        if (e.type == 0) {
            // A hard link is a regular entry that also names a target. No size is set and no bytes
            // follow, as its content is that of the target.
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, e.link.c_str());
        } else {
            archive_entry_set_filetype(entry, e.type);
            if (e.type == AE_IFLNK) archive_entry_set_symlink(entry, e.link.c_str());
            // The size has to be in the entry before the header is written, because libarchive
            // accepts no more data for an entry than its header announces.
            if (e.type == AE_IFREG) archive_entry_set_size(entry, e.bytes.size());
        }
        archive_write_header(tar, entry);
        if (e.type == AE_IFREG) archive_write_data(tar, e.bytes.data(), e.bytes.size());
        archive_entry_free(entry);
    }
    // Closing writes the end of the archive, so it must come before a test reads the file or cuts
    // it short.
    archive_write_close(tar);
    archive_write_free(tar);
}

// The manifest of the entries after the first (the manifest itself), made independently of the
// program: xxHash 128 as 32 hexadecimal digits, the size and the name.
std::string Manifest(const std::vector<TarEntry>& entries, int format = 1) {
    // The format number is a parameter so that a case can claim format 2 while the rest of the
    // manifest stays correct.
    std::string text = "orvanta gallery archive\nformat " + std::to_string(format) + "\n";
    for (std::size_t i = 1; i < entries.size(); ++i) {
        const XXH128_hash_t hash = XXH3_128bits(entries[i].bytes.data(), entries[i].bytes.size());
        // 32 digits and the terminating zero. Each 64-bit half is padded to 16 digits, the high
        // half first, so a hash with leading zeros keeps its length.
        char hex[33];
        std::snprintf(hex, sizeof hex, "%016llx%016llx",
                      static_cast<unsigned long long>(hash.high64),
                      static_cast<unsigned long long>(hash.low64));
        // The stray entry of the cases below, with the bytes "stray", gives a line of 32 digits,
        // then " 5 images/notes.txt".
        text += std::string(hex) + " " + std::to_string(entries[i].bytes.size()) + " " +
                entries[i].name + "\n";
    }
    return text;
}

// Returns a reference into the vector, so that a case can change the entry in place. It is valid
// until the vector next grows or loses entries.
TarEntry& Find(std::vector<TarEntry>& entries, const std::string& name) {
    for (TarEntry& entry : entries)
        if (entry.name == name) return entry;
    // A missing name fails the test but still needs something to return, hence the first entry.
    // The vector must not be empty.
    ADD_FAILURE() << "no entry " << name;
    return entries.front();
}

// A person as stored, without its id: the facedata row (the threshold to the last bit), the
// coeff rows in order, and each file's bytes by the name after the id.
std::string StoredPerson(const fs::path& folder, int id) {
    DbConnection db;
    db.Open((folder / "face.db").c_str());
    std::string text;
    const std::string n = std::to_string(id);
    // SQLite's printf stops at 16 significant digits without the "!" flag. With it, two values
    // that differ in their last bit give different text.
    const std::string row =
        "select printf('%!.20g', threshold), name, address, occupation, "
        "otherinfo from facedata where id = " +
        n + ";";
    for (DbCursor rows = db.RunQuery(row.c_str()); !rows.IsAtEnd(); rows.Advance())
        for (int c = 0; c < 5; ++c) text += std::string(rows.TextValue(c, "NULL")) + "|";
    // The order by rowid makes the order of the rows part of the comparison: the same rows stored
    // in another order give another text.
    const std::string coeffs =
        "select printf('%!.20g|%!.20g|%!.20g|%!.20g|%!.20g', norm1, "
        "norm2, norm3, norm4, norm5) from coeff where id = " +
        n + " order by rowid;";
    for (DbCursor rows = db.RunQuery(coeffs.c_str()); !rows.IsAtEnd(); rows.Advance())
        text += std::string("\n") + rows.TextValue(0, "");
    // The id is cut off by its length in digits: "3img.jpg" becomes "img.jpg", so person 3 can
    // equal person 1.
    for (const std::string& name : PersonFileNames(id))
        text += "\n" + name.substr(n.size()) + ":" + ReadBytes(folder / "images" / name);
    return text;
}

// A gallery of two persons (Grace with details that test the text's round trip, Eileen) and
// its archive, made once; each test imports into folders of its own.
class GalleryArchiveTest : public testing::Test {
protected:
    // GoogleTest runs this once for each test suite. BadArchiveTest inherits it and so gets a
    // gallery and an archive of its own, held in the same static members.
    static void SetUpTestSuite() {
        s_files = new TempDir;
        const fs::path photos = s_files->Path() / "photos";
        fs::create_directories(photos);
        const std::vector<std::string> sources = PersonPhotos(photos);
        s_gallery = s_files->Path() / "gallery";
        fs::create_directories(s_gallery);
        const std::string cascade = CopyCascadeInto(s_gallery);
        MessageRecorder quiet;
        // The name holds quotes, a backslash, a semicolon, a letter outside ASCII, a tab and a
        // line break, each of which careless SQL or text handling could change. The ids 1 and 2
        // are asserted because the tests name persons and files by them.
        ASSERT_EQ(EnrolPerson(cascade, WritePhotoSet(sources[0], photos, "grace"),
                              "Grace \"Amazing\" O'Hopper; \\ Zoë\ttab\nline"),
                  1);
        ASSERT_EQ(EnrolPerson(cascade, WritePhotoSet(sources[2], photos, "eileen"), "Eileen"), 2);
        s_archive = s_files->Path() / "gallery.tar";
        const CliRun run = RunCli(s_gallery, {"export", s_archive.string()});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, "exported 2 persons to " + s_archive.string() + "\n");
    }
    static void TearDownTestSuite() { delete s_files; }

    // A working folder holding the cascade and, when `enrolled`, a copy of the gallery.
    fs::path Folder(const std::string& name, bool enrolled) {
        const fs::path folder = m_work.Path() / name;
        if (enrolled) {
            // The recursive copy creates the folder and brings the cascade along, which the
            // suite's setup had put into the gallery. The other branch has to do both itself.
            fs::copy(s_gallery, folder, fs::copy_options::recursive);
        } else {
            fs::create_directories(folder);
            CopyCascadeInto(folder);
        }
        return folder;
    }

    static inline TempDir* s_files = nullptr;
    static inline fs::path s_gallery, s_archive;
    // Not static: GoogleTest makes a new fixture object for each test, so no test sees another's
    // folders, and a folder name need be unique just within its test.
    TempDir m_work;
};

TEST_F(GalleryArchiveTest, RoundTripIntoAFreshFolderKeepsIdsDetailsAndFiles) {
    const fs::path folder = Folder("fresh", false);
    const CliRun run = RunCli(folder, {"import", s_archive.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The output is one new id per line. In an empty gallery these equal the ids in the archive,
    // which is why the same id can be used on both sides below.
    EXPECT_EQ(run.out, "1\n2\n");
    EXPECT_EQ(EnrolledIds(folder), (std::vector<int>{1, 2}));
    EXPECT_EQ(WholePersonsProblem(folder), "");
    for (const int id : {1, 2}) EXPECT_EQ(StoredPerson(folder, id), StoredPerson(s_gallery, id));
    // The archive holds persons' details and photographs: for its owner's eyes only.
    EXPECT_EQ(fs::status(s_archive).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // And the imported gallery is listed as the original was.
    EXPECT_EQ(RunCli(folder, {"list"}).out, RunCli(s_gallery, {"list"}).out);
}

TEST_F(GalleryArchiveTest, ImportIntoAnEnrolledGalleryAddsNewPersonsAndKeepsTheOthers) {
    const fs::path folder = Folder("enrolled", true);
    CliRun run = RunCli(folder, {"import", s_archive.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "3\n4\n");
    // The same archive again: persons who are already there are neither merged nor refused, but
    // get the next free ids.
    run = RunCli(folder, {"import", s_archive.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "5\n6\n");
    EXPECT_EQ(EnrolledIds(folder), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(WholePersonsProblem(folder), "");
    for (const int id : {1, 2}) {
        EXPECT_EQ(StoredPerson(folder, id), StoredPerson(s_gallery, id));
        // The archive's persons 1 and 2 became 3 and 4 in the first import and 5 and 6 in the
        // second, hence the offsets 2 and 4.
        EXPECT_EQ(StoredPerson(folder, id + 2), StoredPerson(s_gallery, id));
        EXPECT_EQ(StoredPerson(folder, id + 4), StoredPerson(s_gallery, id));
    }
}

TEST_F(GalleryArchiveTest, ExportRefusesAnExistingFileAndAFolderWithoutAGallery) {
    const fs::path taken = m_work.Path() / "taken.tar";
    WriteBytes(taken, "keep me");
    CliRun run = RunCli(s_gallery, {"export", taken.string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("already exists: nothing was exported"), std::string::npos) << run.err;
    // The refusal must come before the target is opened for writing, or the old content would be
    // gone.
    EXPECT_EQ(ReadBytes(taken), "keep me");

    const fs::path empty = Folder("empty", false);
    run = RunCli(empty, {"export", (m_work.Path() / "new.tar").string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("There is no gallery to export"), std::string::npos) << run.err;
    // SQLite creates a missing database when it opens one for writing, so a failed export could
    // leave an empty face.db behind.
    EXPECT_FALSE(fs::exists(empty / "face.db"));
    EXPECT_FALSE(fs::exists(m_work.Path() / "new.tar"));
    // Nothing beside the archives either: no temporary file was left.
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(m_work.Path()))
        files += entry.is_regular_file();
    // The one regular file is taken.tar. The folder "empty" lies beside it but is a directory and
    // adds 0.
    EXPECT_EQ(files, 1u);
}

// An export started while another program is saving person 3 (its rows inserted and its files
// written, not yet committed) waits for the save, and then holds person 3 whole if it was
// committed, or not at all if it was rolled back.
TEST_F(GalleryArchiveTest, ExportDuringASaveHoldsWholePersonsOnly) {
    for (const bool commit : {true, false}) {
        const std::string trial = commit ? "committed" : "rolled back";
        const fs::path folder = Folder(trial, true);
        const fs::path archive = m_work.Path() / (trial + ".tar");
        DbConnection saving;
        saving.Open((folder / "face.db").c_str());
        // As a save does: the id recorded as unfinished, then rows and files in one transaction.
        saving.RunStatement("insert into unfinished values (3); begin immediate;");
        saving.RunStatement(
            "insert into facedata select 3,threshold,'Third',address,occupation,otherinfo "
            "from facedata where id = 1;"
            "insert into coeff select 3,norm1,norm2,norm3,norm4,norm5 from coeff where id = 1 "
            "order by rowid;");
        for (const std::string& name : PersonFileNames(1))
            fs::copy_file(folder / "images" / name, folder / "images" / ("3" + name.substr(1)));
        // Part of the transaction: a commit makes the rows visible and clears the mark in one
        // step. A rollback brings the mark back and removes the rows, but the copied files of
        // person 3 stay in images/, and the export has to leave them out.
        saving.RunStatement("delete from unfinished where id = 3;");
        const pid_t exporting =
            Start({ORVANTA_CLI, "export", "--data", folder.string(), archive.string()});
        // Gives the export time to reach the open transaction. Should it start later than that, it
        // meets the finished save, and the expectations below still hold.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        saving.RunStatement(commit ? "commit;" : "rollback;");
        ASSERT_EQ(Wait(exporting).exitCode, 0) << trial;

        // The archive is judged by importing it into a fresh folder, where the printed ids show
        // how many persons it held.
        const fs::path restored = Folder(trial + " restored", false);
        const CliRun run = RunCli(restored, {"import", archive.string()});
        ASSERT_EQ(run.exitCode, 0) << trial << ": " << run.err;
        EXPECT_EQ(run.out, commit ? "1\n2\n3\n" : "1\n2\n") << trial;
        if (commit) {
            EXPECT_EQ(StoredPerson(restored, 3), StoredPerson(folder, 3));
        }
        EXPECT_EQ(WholePersonsProblem(restored), "") << trial;
    }
}

// An archive made from the good one's entries, and what the import must answer.
struct BadArchiveCase {
    // Also becomes part of the test's name, so it must be unique and made of letters and digits.
    std::string name;
    // Changes the good entries (the manifest first) and writes the archive.
    void (*make)(std::vector<TarEntry> entries, const fs::path& archive);
    std::string expected;  // part of the error
};

// Lets GoogleTest print a case by its name instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const BadArchiveCase& c) { return out << c.name; }

class BadArchiveTest : public GalleryArchiveTest,
                       public testing::WithParamInterface<BadArchiveCase> {};

TEST_P(BadArchiveTest, ImportsNothingAndSaysWhy) {
    const fs::path folder = Folder("target", true);
    const fs::path archive = m_work.Path() / "bad.tar";
    // The entries are read anew and passed by value, so a case can change them freely without
    // touching the suite's archive.
    GetParam().make(ReadTar(s_archive), archive);
    const CliRun run = RunCli(folder, {"import", archive.string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(GetParam().expected), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("nothing was imported"), std::string::npos) << run.err;
    EXPECT_EQ(EnrolledIds(folder), (std::vector<int>{1, 2}));
    EXPECT_EQ(WholePersonsProblem(folder), "");
    for (const int id : {1, 2}) EXPECT_EQ(StoredPerson(folder, id), StoredPerson(s_gallery, id));
    // Where the escaping names would land: from the folder "target", both "../x" and
    // "images/../../x" lead to "x" beside it, and the absolute path names the same place. The next
    // check covers an "x" inside the gallery folder.
    EXPECT_FALSE(fs::exists(m_work.Path() / "x"));
    EXPECT_FALSE(fs::exists(folder / "x"));
}

// The manifest made anew, so that only the change itself is wrong.
void WithManifest(std::vector<TarEntry>& entries, int format = 1) {
    // Hashes the entries as they stand, so it belongs after the last change and before WriteTar.
    // Entry 0 is overwritten and must still be the manifest.
    entries[0].bytes = Manifest(entries, format);
}

const BadArchiveCase kBadArchives[] = {
    {"FlippedByteInAPhoto",
     [](std::vector<TarEntry> e, const fs::path& a) {
         // Flips one bit and leaves the size alone, so the checksum is what gives the change away.
         // The manifest is deliberately not made anew.
         Find(e, "images/2img.jpg").bytes[100] ^= 1;
         WriteTar(a, e);
     },
     "The archive is damaged: images/2img.jpg does not match its checksum"},
    {"CutShort",
     [](std::vector<TarEntry> e, const fs::path& a) {
         WriteTar(a, e);
         // Multiplies before dividing: 30000 bytes become 20000. The tar loses its tail, including
         // the blocks that mark its end.
         fs::resize_file(a, fs::file_size(a) * 2 / 3);
     },
     "The archive cannot be read"},
    {"NotATarFile",
     [](std::vector<TarEntry>, const fs::path& a) { fs::copy_file(TestData("fruits.jpg"), a); },
     "The archive cannot be read"},
    {"AFileLeftOut",
     [](std::vector<TarEntry> e, const fs::path& a) {
         // The manifest still lists the file, which is the mismatch wanted here. The next case
         // removes files and renews the manifest, so that the check against face.db has to find
         // the gap.
         std::erase_if(e, [](const TarEntry& t) { return t.name == "images/2avg.jpg"; });
         WriteTar(a, e);
     },
     "The archive is damaged: its manifest lists"},
    {"APersonWithoutItsFilesInAMatchingManifest",
     [](std::vector<TarEntry> e, const fs::path& a) {
         // The prefix fits person 2 alone because the gallery has no other id that begins with 2.
         std::erase_if(e, [](const TarEntry& t) { return t.name.starts_with("images/2"); });
         WithManifest(e);
         WriteTar(a, e);
     },
     "person 2 of its face.db has no file images/2"},
    {"AStrayFileInAMatchingManifest",
     [](std::vector<TarEntry> e, const fs::path& a) {
         e.push_back({"images/notes.txt", "stray"});
         WithManifest(e);
         WriteTar(a, e);
     },
     "images/notes.txt belongs to no person"},
    {"GarbageForFaceDb",
     [](std::vector<TarEntry> e, const fs::path& a) {
         // With the manifest renewed, size and checksum are right, and the refusal has to come
         // from reading the bytes as a database.
         Find(e, "face.db").bytes = std::string(4096, 'x');
         WithManifest(e);
         WriteTar(a, e);
     },
     "The archive's face.db cannot be read"},
    {"NoManifest",
     [](std::vector<TarEntry> e, const fs::path& a) {
         // Every other entry stays intact, but the first one is no longer the manifest.
         e.erase(e.begin());
         WriteTar(a, e);
     },
     "does not begin with its manifest"},
    {"FromANewerVersion",
     [](std::vector<TarEntry> e, const fs::path& a) {
         WithManifest(e, 2);
         WriteTar(a, e);
     },
     "The archive was written by a newer version of Orvanta (archive format 2; this version "
     "reads format 1 and earlier)"},
    {"ParentFolderInAName",
     [](std::vector<TarEntry> e, const fs::path& a) {
         // Put in after the manifest, which must stay first. The manifest does not list the entry,
         // yet the error expected is the one about its name.
         e.insert(e.begin() + 1, {"../x", "outside"});
         WriteTar(a, e);
     },
     "The archive's entry \"../x\" is not the name of a gallery's file"},
    {"ParentFolderUnderImages",
     [](std::vector<TarEntry> e, const fs::path& a) {
         // Begins with "images/" like a proper name, so a check of the prefix alone would let it
         // through.
         e.push_back({"images/../../x", "outside"});
         WriteTar(a, e);
     },
     "The archive's entry \"images/../../x\" is not the name"},
    {"AbsolutePath",
     [](std::vector<TarEntry> e, const fs::path& a) {
         e.push_back({(a.parent_path() / "x").string(), "outside"});
         WriteTar(a, e);
     },
     "is not the name of a gallery's file"},
    {"SymbolicLink",
     [](std::vector<TarEntry> e, const fs::path& a) {
         // Keeps a name the gallery does use, so the type of the entry is the sole ground for
         // refusing it.
         Find(e, "images/1img.jpg") = {"images/1img.jpg", "", AE_IFLNK, "/etc/passwd"};
         WriteTar(a, e);
     },
     "The archive's entry \"images/1img.jpg\" is not a plain file"},
    {"HardLink",
     [](std::vector<TarEntry> e, const fs::path& a) {
         // Links to another entry of the same archive. The type 0 makes WriteTar write it as a
         // hard link.
         Find(e, "images/1avg.jpg") = {"images/1avg.jpg", "", 0, "face.db"};
         WriteTar(a, e);
     },
     "The archive's entry \"images/1avg.jpg\" is not a plain file"},
    {"ControlCharactersInAName",
     [](std::vector<TarEntry> e, const fs::path& a) {
         // The message must show the control characters as escapes: printed raw, they would act on
         // the user's terminal.
         e.push_back({"\x1b[2J\nx", "outside"});
         WriteTar(a, e);
     },
     "The archive's entry \"\\x1b[2J\\nx\" is not the name"},
    {"AFileTwice",
     [](std::vector<TarEntry> e, const fs::path& a) {
         // Find returns a reference into the vector that is growing. The standard requires
         // push_back to cope with an element of its own vector.
         e.push_back(Find(e, "images/1img.jpg"));
         WriteTar(a, e);
     },
     "The archive's entry \"images/1img.jpg\" is there twice"},
};

INSTANTIATE_TEST_SUITE_P(Cases, BadArchiveTest, testing::ValuesIn(kBadArchives),
                         [](const auto& info) { return info.param.name; });

// After the next command the gallery holds its own two persons and, only if the import got
// through, both of the archive's: all or nothing, each person whole.
void ExpectAllOrNothing(const fs::path& folder, const std::string& trial) {
    // Must come before the checks: a kill can leave a journal behind, and SQLite rolls the
    // interrupted transaction back when the database is next used.
    const CliRun next = RunCli(folder, {"list"});
    EXPECT_EQ(next.exitCode, 0) << trial << ": " << next.err;
    const std::vector<int> ids = EnrolledIds(folder);
    EXPECT_TRUE(ids == (std::vector<int>{1, 2}) || ids == (std::vector<int>{1, 2, 3, 4}))
        << trial << ": " << ids.size() << " persons";
    EXPECT_EQ(WholePersonsProblem(folder), "") << trial;
}

// Killed just before one file operation after another (every third, to keep it short), until
// the import gets through unkilled: it writes 26 files, each written and renamed.
TEST_F(GalleryArchiveTest, ImportKilledAtAFileOperationLeavesNoneOfItsPersons) {
    // Tries 1, 4, 7 and so on. The limit below stops after 298, which is 100 trials, so an import
    // that never finishes fails the test instead of looping for ever.
    for (int killAt = 1;; killAt += 3) {
        ASSERT_LT(killAt, 300) << "the import never got through";
        const fs::path folder = Folder(std::to_string(killAt), true);
        const Ending ending = Wait(Start({ORVANTA_IMPORT_KILL_CHILD, std::to_string(killAt),
                                          folder.string(), s_archive.string()}));
        // An import that ended by itself had fewer operations than killAt, so higher numbers would
        // add nothing and the test ends here.
        if (!ending.killed) {
            EXPECT_EQ(ending.exitCode, 0) << "operation " << killAt;
            EXPECT_EQ(EnrolledIds(folder), (std::vector<int>{1, 2, 3, 4}));
            EXPECT_EQ(WholePersonsProblem(folder), "");
            // 26 writes and 26 renames make 52 operations. 52 is itself one of the numbers tried
            // and must still kill the import, so 55 is the earliest that may get through.
            EXPECT_GT(killAt, 26 * 2) << "fewer operations than files to write and rename";
            return;
        }
        ExpectAllOrNothing(folder, "killed at operation " + std::to_string(killAt));
        // Stricter than ExpectAllOrNothing, which would also accept four persons: a kill at a file
        // operation has to fall before the commit, so the archive's persons must be absent.
        EXPECT_EQ(EnrolledIds(folder), (std::vector<int>{1, 2})) << "operation " << killAt;
    }
}

// orvanta-cli killed at growing delays after SQLite's journal appears, which also reaches into
// the commit itself.
TEST_F(GalleryArchiveTest, CliImportKilledAfterTheJournalAppearsIsAllOrNothing) {
    int trial = 0;
    // Microseconds, from at once to 30 ms. Where a kill lands depends on the machine's speed, so
    // either outcome is accepted, but never one person of the two.
    for (const int delayUs : {0, 300, 1000, 3000, 10000, 30000}) {
        const fs::path folder = Folder("cli" + std::to_string(++trial), true);
        KillAfterFileAppears(
            Start({ORVANTA_CLI, "import", "--data", folder.string(), s_archive.string()}),
            folder / "face.db-journal", std::chrono::microseconds(delayUs));
        ExpectAllOrNothing(folder,
                           "killed " + std::to_string(delayUs) + " us after the journal appeared");
    }
}

}  // namespace
