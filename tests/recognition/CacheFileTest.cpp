// The cache file's codec: what is written is read back exactly; a cut keeps the records before
// it, and damage never gives an entry that was not written. Entries read from a file stay whole
// whatever later becomes of it, and a cancelled read or write changes nothing.
#include <gtest/gtest.h>

#include <xxhash.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "common/TempDir.h"
#include "platform/Progress.h"
#include "recognition/CacheFile.h"

namespace {

// Entries with every field filled: a person that can be compared, one that cannot, another one.
std::vector<std::shared_ptr<const GalleryEntry>> SomeEntries() {
    // The fixed seed makes the entries the same on every call, so a failure can be repeated. The
    // stamps are shifted left by 30 bits to need more than 32 bits, which shows a codec that
    // stores them too narrowly.
    cv::RNG rng(7);
    std::vector<std::shared_ptr<const GalleryEntry>> entries;
    for (const int id : {2, 5, 11}) {
        auto entry = std::make_shared<GalleryEntry>();
        entry->id = id;
        for (FileStamp& stamp : entry->stamps)
            stamp = {rng.uniform(1, 5000), static_cast<std::int64_t>(rng.uniform(0, 1 << 30)) << 30,
                     static_cast<std::int64_t>(rng.uniform(0, 1 << 30)) << 30,
                     static_cast<std::uint64_t>(rng.uniform(1, 1 << 30)), 2049};
        // Person 5 has a reason and no faces, so the second record has another shape than its
        // neighbours. Tests that go through the records in order thus meet both kinds.
        if (id == 5) {
            entry->skipped = "the six stored faces of person 5 are too much alike to compare";
        } else {
            std::vector<std::uint8_t> faces(kFacesPerPerson * kFacePixels);
            for (auto& pixel : faces) pixel = static_cast<std::uint8_t>(rng.uniform(0, 256));
            entry->faces = SharedBytes(std::move(faces));
            for (auto& row : entry->weights)
                for (double& w : row) w = rng.uniform(-1.0, 1.0);
            for (double& o : entry->offsets) o = rng.uniform(-1e4, 1e4);
            for (auto& row : entry->coeffs)
                for (float& c : row) c = static_cast<float>(rng.uniform(-3e3, 3e3));
            for (auto& row : entry->normCoeffs)
                for (float& c : row) c = static_cast<float>(rng.uniform(-1.0, 1.0));
        }
        entries.push_back(entry);
    }
    return entries;
}

// The identity the files are written under. Tests that want a file started anew for another store
// pass different numbers.
const StoreIdentity kStore{2049, 131075, 2049, 131090};

// Every test starts with its own folder holding a good file of the three entries, and with that
// file's bytes in memory. Tests may therefore damage, replace or delete the file without touching
// one another, and compare with m_bytes afterwards.
class CacheFileTest : public testing::Test {
protected:
    void SetUp() override {
        const std::string path = m_folder.File("recognition.cache");
        // An assertion that fails here ends the set-up, and the test body is then not run on a
        // file that does not exist.
        ASSERT_TRUE(WriteCacheFile(path, kStore, m_entries).written);
        std::ifstream in(path, std::ios::binary);
        m_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::optional<CacheContents> Decode(const std::vector<std::uint8_t>& bytes) {
        return DecodeCacheFile(bytes);
    }

    TempDir m_folder;
    const std::vector<std::shared_ptr<const GalleryEntry>> m_entries = SomeEntries();
    std::vector<std::uint8_t> m_bytes;
};

// Numbers are compared for exact equality, without a tolerance, because the codec must give back
// the same values and not near ones. The checks are EXPECT, so one call reports all the fields
// that differ.
void ExpectSameEntry(const GalleryEntry& a, const GalleryEntry& b) {
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.stamps, b.stamps);
    EXPECT_EQ(a.skipped, b.skipped);
    EXPECT_EQ(a.faces, b.faces);
    EXPECT_EQ(a.weights, b.weights);
    EXPECT_EQ(a.offsets, b.offsets);
    EXPECT_EQ(a.coeffs, b.coeffs);
    EXPECT_EQ(a.normCoeffs, b.normCoeffs);
}

TEST_F(CacheFileTest, ReadsBackWhatWasWritten) {
    const std::optional<CacheContents> contents = ReadCacheFile(m_folder.File("recognition.cache"));
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->identity, kStore);
    // The sizes must agree before the loop indexes both lists. The loop also fixes the order:
    // entries come back as they were written, here 2, 5, 11.
    ASSERT_EQ(contents->entries.size(), m_entries.size());
    for (size_t i = 0; i < m_entries.size(); ++i)
        ExpectSameEntry(contents->entries[i], *m_entries[i]);
}

TEST_F(CacheFileTest, EmptyGalleryIsAFileToo) {
    const std::string path = m_folder.File("empty.cache");
    // With no entries the file is its header alone. RecordEnd(0) relies on this to find where the
    // first record starts.
    ASSERT_TRUE(WriteCacheFile(path, kStore, {}).written);
    const std::optional<CacheContents> contents = ReadCacheFile(path);
    ASSERT_TRUE(contents);
    EXPECT_TRUE(contents->entries.empty());
}

// How many of the entries a cut keeps: those whose records lie wholly before it.
struct Cut {
    const char* name;
    int record;  // the cut is at the end of this many whole records (-1: within the header)
    long past;   // bytes past that point
    // -1 means that decoding must give no contents at all, which differs from 0: a whole header
    // followed by no whole record.
    int kept;
};

class CacheFileCutTest : public CacheFileTest, public testing::WithParamInterface<Cut> {
protected:
    // Where each record ends: the files of the first n entries have these sizes.
    std::size_t RecordEnd(int records) {
        // Works because the records lie one after another in the order of the entries, so a file
        // of the first n entries is as long as the full file up to the end of record n. It has its
        // own name to leave recognition.cache alone.
        const std::string path = m_folder.File("prefix.cache");
        EXPECT_TRUE(
            WriteCacheFile(path, kStore, {m_entries.begin(), m_entries.begin() + records}).written);
        return std::filesystem::file_size(path);
    }
};

TEST_P(CacheFileCutTest, KeepsTheWholeRecordsBeforeIt) {
    const Cut& c = GetParam();
    const std::size_t at = c.record < 0 ? 0 : RecordEnd(c.record);
    // The sum is made in signed numbers because past may be negative. HeaderLessOne, for example,
    // is 56 - 1 = 55 bytes. The check below keeps the cut within the file, as the iterator range
    // would otherwise run past its end.
    const std::size_t cut = static_cast<std::size_t>(static_cast<long>(at) + c.past);
    ASSERT_LE(cut, m_bytes.size());
    const std::optional<CacheContents> contents = Decode({m_bytes.begin(), m_bytes.begin() + cut});
    // Without a whole header there are no contents to look into, so the test ends here.
    if (c.kept < 0) {
        EXPECT_FALSE(contents);
        return;
    }
    ASSERT_TRUE(contents);
    ASSERT_EQ(contents->entries.size(), static_cast<std::size_t>(c.kept));
    for (int i = 0; i < c.kept; ++i) ExpectSameEntry(contents->entries[i], *m_entries[i]);
}

// The cuts lie on both sides of each boundary. With a file header of 56 bytes and a record header
// of 40, FirstRecordsHeaderLessOne cuts at 95 and FirstRecordsHeader at 96, and both keep no
// entry. SkippedRecordLessOne cuts into person 5's record and keeps person 2 alone.
INSTANTIATE_TEST_SUITE_P(
    Cuts, CacheFileCutTest,
    testing::Values(Cut{"Empty", -1, 0, -1}, Cut{"OneByte", -1, 1, -1},
                    Cut{"HeaderLessOne", 0, -1, -1}, Cut{"HeaderOnly", 0, 0, 0},
                    Cut{"FirstRecordsHeaderLessOne", 0, 39, 0}, Cut{"FirstRecordsHeader", 0, 40, 0},
                    Cut{"FirstRecordLessOne", 1, -1, 0}, Cut{"FirstRecord", 1, 0, 1},
                    Cut{"OneBytePastTheFirst", 1, 1, 1}, Cut{"SkippedRecordLessOne", 2, -1, 1},
                    Cut{"TwoRecords", 2, 0, 2}, Cut{"LastByteMissing", 3, -1, 2},
                    Cut{"Whole", 3, 0, 3}),
    [](const testing::TestParamInfo<Cut>& info) { return std::string(info.param.name); });

TEST_F(CacheFileTest, ExtraBytesAtTheEndAreNoRecord) {
    // The lengths are chosen around the 40 bytes of a record's header: one byte, one too few for a
    // header, exactly a header, and a header with bytes after it. The filler must not pass for a
    // record, and the entries before it must all still be read.
    for (const std::size_t extra : {1, 39, 40, 1000}) {
        std::vector<std::uint8_t> longer = m_bytes;
        longer.resize(longer.size() + extra, 0x5a);
        const std::optional<CacheContents> contents = Decode(longer);
        ASSERT_TRUE(contents) << extra;
        EXPECT_EQ(contents->entries.size(), m_entries.size()) << extra;
    }
}

TEST_F(CacheFileTest, ChangedByteAnywhereNeverGivesAWrongEntry) {
    // A step of 97 keeps the number of decodes down while reaching into all the large records.
    // Offset 0 is in the file header; the next, 97, is already in the first record's payload,
    // which starts at 56 + 40 = 96.
    for (size_t at = 0; at < m_bytes.size(); at += 97) {
        std::vector<std::uint8_t> damaged = m_bytes;
        // Flipping one bit always changes the byte, whatever it was, so no round of the loop
        // decodes an undamaged file.
        damaged[at] ^= 0x10;
        const std::optional<CacheContents> contents = Decode(damaged);
        if (at < 56) {
            EXPECT_FALSE(contents) << "file header byte " << at;
            continue;
        }
        ASSERT_TRUE(contents) << "byte " << at;
        // The damaged record must be missing, so there are fewer entries than were written. How
        // many more may be lost with it is left open.
        EXPECT_LT(contents->entries.size(), m_entries.size()) << "byte " << at;
        for (const GalleryEntry& entry : contents->entries) {
            // The written entry is found by id and not by position, because a dropped record moves
            // those after it forward. The assertion on the result keeps the end iterator from
            // being dereferenced.
            const auto written = std::find_if(m_entries.begin(), m_entries.end(),
                                              [&](const auto& e) { return e->id == entry.id; });
            ASSERT_NE(written, m_entries.end());
            ExpectSameEntry(entry, **written);
        }
    }
}

// The bytes of a file of the previous version: the magic, version 1, the store, no entries and
// the checksum of those.
std::vector<std::uint8_t> PreviousVersionFile() {
    // The version takes four bytes, lowest first. The 8 + 4 + 32 + 4 = 48 bytes up to the checksum
    // are what it is computed over, and with its 8 bytes the file is 56 bytes long.
    std::vector<std::uint8_t> bytes = {'O', 'R', 'V', 'N', 'C', 'A', 'C', 'H', 1, 0, 0, 0};
    const std::uint64_t identity[] = {kStore.dbDevice, kStore.dbInode, kStore.imagesDevice,
                                      kStore.imagesInode};
    const auto* raw = reinterpret_cast<const std::uint8_t*>(identity);
    bytes.insert(bytes.end(), raw, raw + sizeof(identity));
    bytes.insert(bytes.end(), {0, 0, 0, 0});
    const XXH64_hash_t checksum = XXH3_64bits(bytes.data(), bytes.size());
    const auto* sum = reinterpret_cast<const std::uint8_t*>(&checksum);
    bytes.insert(bytes.end(), sum, sum + sizeof(checksum));
    return bytes;
}

TEST_F(CacheFileTest, FileOfThePreviousVersionIsNotReadAndIsWrittenAfresh) {
    const std::string path = m_folder.File("previous.cache");
    const std::vector<std::uint8_t> previous = PreviousVersionFile();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is read below.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(previous.data()),
               static_cast<std::streamsize>(previous.size()));
    EXPECT_FALSE(ReadCacheFile(path));
    const CacheWrite write = WriteCacheFile(path, kStore, m_entries);
    EXPECT_TRUE(write.written);
    // The store is the same as in the old file, so it is the version that makes the writer start
    // anew here. Appending would leave the new records behind a header that readers refuse.
    EXPECT_TRUE(write.whole);
    const std::optional<CacheContents> contents = ReadCacheFile(path);
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->entries.size(), m_entries.size());
}

TEST_F(CacheFileTest, MissingFileGivesNothing) {
    EXPECT_FALSE(ReadCacheFile(m_folder.File("none.cache")));
}

TEST_F(CacheFileTest, UnwritablePlaceLeavesNothingBehind) {
    EXPECT_FALSE(
        WriteCacheFile(m_folder.File("no/such/folder/recognition.cache"), kStore, m_entries)
            .written);
}

// --- entries read from the file keep their faces where the file had them --------------------

std::vector<std::uint8_t> BytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The entries with person 2's faces and stamps changed.
std::vector<std::shared_ptr<const GalleryEntry>> WithPerson2Changed(
    const std::vector<std::shared_ptr<const GalleryEntry>>& entries) {
    std::vector<std::shared_ptr<const GalleryEntry>> changed = entries;
    // The copied list shares its entries with the caller's, so person 2 is copied before being
    // changed. Writing through the shared one would alter the fixture's entries, which the tests
    // compare with later.
    auto person2 = std::make_shared<GalleryEntry>(*entries[0]);
    // A size one greater makes the stamps differ from those in the file, so the writer has a
    // changed person to write even though the id is the same.
    person2->stamps[0].size += 1;
    person2->faces = SharedBytes(std::vector<std::uint8_t>(kFacesPerPerson * kFacePixels, 3));
    changed[0] = person2;
    return changed;
}

struct FileChange {
    const char* name;
    std::function<void(const std::string& path,
                       const std::vector<std::shared_ptr<const GalleryEntry>>& entries)>
        change;
};

void PrintTo(const FileChange& c, std::ostream* os) { *os << c.name; }

class CacheFileChangeTest : public CacheFileTest, public testing::WithParamInterface<FileChange> {};

TEST_P(CacheFileChangeTest, LeavesTheEntriesReadBeforeWhole) {
    const std::string path = m_folder.File("recognition.cache");
    std::optional<CacheContents> contents = ReadCacheFile(path);
    ASSERT_TRUE(contents);
    // A failed assertion inside the change returns from that function only. The entries are still
    // compared after it, and the test is reported as failed.
    GetParam().change(path, m_entries);
    // The last copy of the entries: nothing else holds what they were read from.
    const std::vector<GalleryEntry> entries = std::move(contents->entries);
    contents.reset();
    ASSERT_EQ(entries.size(), m_entries.size());
    for (size_t i = 0; i < m_entries.size(); ++i) ExpectSameEntry(entries[i], *m_entries[i]);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, CacheFileChangeTest,
    testing::Values(FileChange{"Deleted", [](const std::string& path,
                                             const auto&) { std::filesystem::remove(path); }},
                    FileChange{"AppendedTo",
                               [](const std::string& path, const auto& entries) {
                                   // The store is the same and one person of three has changed, so
                                   // the save appends, which the check on whole confirms. The
                                   // entries read before must not notice that the file has grown.
                                   const CacheWrite write =
                                       WriteCacheFile(path, kStore, WithPerson2Changed(entries));
                                   ASSERT_TRUE(write.written);
                                   ASSERT_FALSE(write.whole);
                               }},
                    FileChange{"WrittenAfresh",
                               [](const std::string& path, const auto& entries) {
                                   // Another store's identity makes the records in the file
                                   // useless, so it is written anew. This is the case where the
                                   // old contents are given up while entries read from them are
                                   // still in use.
                                   const StoreIdentity other{1, 2, 3, 4};
                                   const CacheWrite write =
                                       WriteCacheFile(path, other, WithPerson2Changed(entries));
                                   ASSERT_TRUE(write.written);
                                   ASSERT_TRUE(write.whole);
                               }},
                    FileChange{"ReplacedByOtherBytes",
                               [](const std::string& path, const auto&) {
                                   // The bytes go to a second file that is then renamed over the
                                   // first. The path changes to the new contents at once, while
                                   // the old file lives on for whoever still has it open.
                                   const std::string other = path + ".other";
                                   std::ofstream(other, std::ios::binary)
                                       << std::string(100000, 'x');
                                   std::filesystem::rename(other, path);
                               }}),
    [](const testing::TestParamInfo<FileChange>& info) { return std::string(info.param.name); });

TEST_F(CacheFileTest, EntriesReadFromTheFileAreWrittenToAnotherWhole) {
    const std::optional<CacheContents> contents = ReadCacheFile(m_folder.File("recognition.cache"));
    ASSERT_TRUE(contents);
    std::vector<std::shared_ptr<const GalleryEntry>> read;
    for (const GalleryEntry& entry : contents->entries)
        read.push_back(std::make_shared<const GalleryEntry>(entry));
    const std::string copy = m_folder.File("copy.cache");
    ASSERT_TRUE(WriteCacheFile(copy, kStore, read).written);
    // The whole files are compared, so the same entries under the same identity must always give
    // the same bytes, whether they were built in memory or read from a file.
    EXPECT_EQ(BytesOf(copy), m_bytes);
}

TEST_F(CacheFileTest, DamagedFacesInTheFileAreNeverRead) {
    // A byte in the faces of the first person (id 2): past the file's header, the record's
    // header, the stamps and the reason's length.
    const std::string path = m_folder.File("recognition.cache");
    std::vector<std::uint8_t> damaged = m_bytes;
    // The offset is 56 + 40 + 240 + 4 + 5000 = 5340. Person 2 has no reason for being skipped, so
    // its text takes no bytes and the faces follow its length directly.
    damaged[56 + 40 + 240 + 4 + 5000] ^= 0x01;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(damaged.data()),
               static_cast<std::streamsize>(damaged.size()));
    const std::optional<CacheContents> contents = ReadCacheFile(path);
    ASSERT_TRUE(contents);
    ASSERT_EQ(contents->entries.size(), m_entries.size() - 1);
    for (const GalleryEntry& entry : contents->entries) EXPECT_NE(entry.id, 2);
}

// --- a cancelled read or write ---------------------------------------------------------------

// Cancels every operation at its first report, or at its first report after one that showed
// everything done (a write's second step, the writing after the planning).
class Cancelling {
public:
    enum class At { First, AfterOneDone };
    explicit Cancelling(At at = At::First) {
        // The handler replaces the one in force and gives it back, to be restored by the
        // destructor. It captures the moment by value because it is called after the constructor
        // has returned.
        m_previous = SetProgressHandler([at](const std::string&) {
            struct Display : ProgressDisplay {
                explicit Display(At at) : at(at) {}
                bool Update(std::int64_t done, std::int64_t total) override {
                    // With AfterOneDone, a report of 3 of 3 is let through and remembered, and the
                    // next one is refused. The memory belongs to one display, so both steps must
                    // report to the same one to be told apart.
                    if (at == At::First || oneDone) return false;
                    oneDone = done == total;
                    return true;
                }
                At at;
                bool oneDone = false;
            };
            return std::make_unique<Display>(at);
        });
    }
    ~Cancelling() { SetProgressHandler(m_previous); }

private:
    ProgressHandler m_previous;
};

TEST_F(CacheFileTest, CancelledReadGivesNothing) {
    // Declared before the progress scope, so the handler is in place when the scope begins and is
    // put back only after it has ended.
    const Cancelling cancelling;
    ProgressScope progress("reading");
    EXPECT_FALSE(ReadCacheFile(m_folder.File("recognition.cache"), &progress));
    // The same file is read without trouble elsewhere, and this check shows that the empty result
    // comes from the cancelling and not from a file that could not be read.
    EXPECT_TRUE(progress.Cancelled());
}

// What a cancelled write is asked to write over the file, and when it is cancelled.
struct CancelledWrite {
    const char* name;
    bool fileBefore;  // false: there is no file yet
    // Decides the kind of write when there is a file: kStore matches it and leads to an append,
    // another identity to a file written anew.
    StoreIdentity store;
    Cancelling::At at;
};

void PrintTo(const CancelledWrite& c, std::ostream* os) { *os << c.name; }

class CacheFileCancelTest : public CacheFileTest,
                            public testing::WithParamInterface<CancelledWrite> {};

TEST_P(CacheFileCancelTest, LeavesTheFileAsItWasAndNothingBeside) {
    const CancelledWrite& c = GetParam();
    const std::string path = m_folder.File("recognition.cache");
    if (!c.fileBefore) std::filesystem::remove(path);
    // Counts what is in the folder before the write. An equal count afterwards shows that no
    // partly written helper file stayed beside the cache file.
    const auto before = std::distance(std::filesystem::directory_iterator(m_folder.Path()),
                                      std::filesystem::directory_iterator());
    {
        const Cancelling cancelling(c.at);
        ProgressScope progress("writing");
        // Person 2 is changed so that there is something to write; a save with nothing new could
        // end without reaching the step to be cancelled. The block ends the progress scope and
        // restores the handler before the folder is looked at.
        EXPECT_FALSE(WriteCacheFile(path, c.store, WithPerson2Changed(m_entries), {}, std::nullopt,
                                    &progress)
                         .written);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folder.Path()),
                            std::filesystem::directory_iterator()),
              before);
    if (!c.fileBefore) {
        EXPECT_FALSE(std::filesystem::exists(path));
        return;
    }
    EXPECT_EQ(BytesOf(path), m_bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, CacheFileCancelTest,
    testing::Values(CancelledWrite{"NewFileWhilePlanned", false, kStore, Cancelling::At::First},
                    CancelledWrite{"NewFileWhileWritten", false, kStore,
                                   Cancelling::At::AfterOneDone},
                    CancelledWrite{"AppendWhilePlanned", true, kStore, Cancelling::At::First},
                    CancelledWrite{"AfreshWhileWritten", true, StoreIdentity{1, 2, 3, 4},
                                   Cancelling::At::AfterOneDone}),
    [](const testing::TestParamInfo<CancelledWrite>& info) {
        return std::string(info.param.name);
    });

}  // namespace
