// Saving the cache file after a change appends that person's records only; the file is written
// afresh only when it is mostly records no longer current, and lbp data and the decision come
// back exactly.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "common/TempDir.h"
#include "recognition/CacheFile.h"
#include "recognition/LbpMatcher.h"

namespace {

namespace fs = std::filesystem;

const StoreIdentity kStore{2049, 131075, 2049, 131090};

std::shared_ptr<const GalleryEntry> Entry(int id, int version) {
    cv::RNG rng(static_cast<std::uint64_t>(id * 1000 + version));
    auto entry = std::make_shared<GalleryEntry>();
    entry->id = id;
    for (FileStamp& stamp : entry->stamps)
        stamp = {rng.uniform(1, 5000), version, version, static_cast<std::uint64_t>(id), 2049};
    std::vector<std::uint8_t> faces(kFacesPerPerson * kFacePixels);
    for (auto& pixel : faces) pixel = static_cast<std::uint8_t>(rng.uniform(0, 256));
    entry->faces = SharedBytes(std::move(faces));
    for (double& o : entry->offsets) o = rng.uniform(-1e4, 1e4);
    return entry;
}

// A person's lbp data from faces of noise, as LbpMatcher computes it.
CachedLbpPerson Lbp(const GalleryEntry& entry) {
    std::vector<cv::Mat> faces;
    for (int f = 0; f < kFacesPerPerson; ++f)
        faces.push_back(cv::Mat(100, 100, CV_8UC1,
                                const_cast<std::uint8_t*>(entry.faces.data()) + f * kFacePixels));
    return {entry.id, entry.stamps, std::make_shared<LbpPerson>(LbpMatcher::Person(faces))};
}

std::vector<std::uint8_t> Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ino_t Inode(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0);
    return status.st_ino;
}

class CacheLogTest : public testing::Test {
protected:
    void SetUp() override {
        for (const int id : {1, 2, 3, 4}) m_entries.push_back(Entry(id, 1));
        for (const auto& entry : m_entries) m_lbp.push_back(Lbp(*entry));
        ASSERT_TRUE(Save().whole);
        m_before = Bytes(m_path);
    }

    CacheWrite Save() {
        const CacheWrite write = WriteCacheFile(m_path, kStore, m_entries, m_lbp, m_decision);
        EXPECT_TRUE(write.written);
        return write;
    }

    // The file is the one before with `grown` bytes more at its end.
    void ExpectAppended(std::size_t grown) {
        const std::vector<std::uint8_t> after = Bytes(m_path);
        ASSERT_EQ(after.size(), m_before.size() + grown);
        EXPECT_TRUE(std::equal(m_before.begin(), m_before.end(), after.begin()))
            << "what was whole is not written again";
    }

    TempDir m_folder;
    const std::string m_path = m_folder.File("recognition.cache");
    std::vector<std::shared_ptr<const GalleryEntry>> m_entries;
    std::vector<CachedLbpPerson> m_lbp;
    std::optional<CachedLbpDecision> m_decision = CachedLbpDecision{77, {0.9, 0.05, 0.8, 40}};
    std::vector<std::uint8_t> m_before;
};

// One person's records, as a file of that person alone holds them.
std::size_t RecordsOf(const std::shared_ptr<const GalleryEntry>& entry,
                      const CachedLbpPerson* lbp) {
    const TempDir folder;
    const std::string path = folder.File("one.cache");
    const std::vector<CachedLbpPerson> persons =
        lbp ? std::vector<CachedLbpPerson>{*lbp} : std::vector<CachedLbpPerson>{};
    EXPECT_TRUE(WriteCacheFile(path, kStore, {entry}, persons).written);
    EXPECT_TRUE(WriteCacheFile(folder.File("none.cache"), kStore, {}).written);
    return fs::file_size(path) - fs::file_size(folder.File("none.cache"));
}

TEST_F(CacheLogTest, NothingChangedWritesNothing) {
    EXPECT_EQ(Save().bytes, 0u);
    ExpectAppended(0);
}

TEST_F(CacheLogTest, EachChangeKindAppendsThatPersonsRecordsOnly) {
    const ino_t inode = Inode(m_path);
    // Enrolled: the person's entry; their lbp data only once computed.
    m_entries.push_back(Entry(5, 1));
    const CacheWrite enrolled = Save();
    EXPECT_FALSE(enrolled.whole);
    ExpectAppended(RecordsOf(m_entries.back(), nullptr));
    m_before = Bytes(m_path);
    m_lbp.push_back(Lbp(*m_entries.back()));
    Save();
    ExpectAppended(RecordsOf(m_entries.back(), &m_lbp.back()) -
                   RecordsOf(m_entries.back(), nullptr));

    // Faces changed (or edited): the new entry and lbp data.
    m_before = Bytes(m_path);
    m_entries[1] = Entry(2, 2);
    m_lbp[1] = Lbp(*m_entries[1]);
    Save();
    ExpectAppended(RecordsOf(m_entries[1], &m_lbp[1]));

    // Deleted: a removal, the header alone.
    m_before = Bytes(m_path);
    m_entries.erase(m_entries.begin() + 2);
    m_lbp.erase(m_lbp.begin() + 2);
    Save();
    ExpectAppended(40);

    // A new decision: its record.
    m_before = Bytes(m_path);
    m_decision = CachedLbpDecision{78, {0.91, 0.04, 0.82, 41}};
    Save();
    ExpectAppended(40 + 32);
    EXPECT_EQ(Inode(m_path), inode) << "appended to, not written afresh";

    const std::optional<CacheContents> contents = ReadCacheFile(m_path);
    ASSERT_TRUE(contents);
    std::vector<int> ids;
    for (const GalleryEntry& entry : contents->entries) ids.push_back(entry.id);
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 4, 5}));
    EXPECT_EQ(contents->entries[1].faces, m_entries[1]->faces) << "the latest record counts";
}

TEST_F(CacheLogTest, LbpDataAndDecisionComeBackExactlyAndOnlyForTheEntrysStamps) {
    m_entries[0] = Entry(1, 2);  // person 1's files changed; their lbp data is not recomputed
    m_lbp.erase(m_lbp.begin());
    Save();
    const std::optional<CachedLbp> lbp = ReadCacheLbp(m_path);
    ASSERT_TRUE(lbp);
    EXPECT_EQ(lbp->identity, kStore);
    ASSERT_EQ(lbp->persons.size(), 3u);
    for (std::size_t i = 0; i < lbp->persons.size(); ++i) {
        EXPECT_EQ(lbp->persons[i].id, m_lbp[i].id);
        EXPECT_EQ(lbp->persons[i].stamps, m_lbp[i].stamps);
        EXPECT_TRUE(lbp->persons[i].person->faces == m_lbp[i].person->faces) << "bit for bit";
    }
    ASSERT_TRUE(lbp->decision);
    EXPECT_EQ(lbp->decision->fittedFor, 77u);
    EXPECT_EQ(lbp->decision->decision.threshold, 0.8);
    EXPECT_EQ(lbp->decision->decision.sample, 40u);
}

TEST_F(CacheLogTest, SavesWithoutLbpDataKeepTheFilesForUnchangedPersons) {
    m_lbp.clear();
    m_decision.reset();
    m_entries[3] = Entry(4, 2);
    Save();
    const std::optional<CachedLbp> lbp = ReadCacheLbp(m_path);
    ASSERT_TRUE(lbp);
    EXPECT_EQ(lbp->persons.size(), 3u) << "person 4's is no longer for their files";
    EXPECT_TRUE(lbp->decision);
}

TEST_F(CacheLogTest, MostlyRecordsNoLongerCurrentIsWrittenAfresh) {
    bool whole = false;
    for (int version = 2; version < 20 && !whole; ++version) {
        m_entries[0] = Entry(1, version);
        m_lbp[0] = Lbp(*m_entries[0]);
        whole = Save().whole;
    }
    EXPECT_TRUE(whole);
    // Afresh, the file is as one written at once.
    const TempDir other;
    ASSERT_TRUE(WriteCacheFile(other.File("c"), kStore, m_entries, m_lbp, m_decision).written);
    EXPECT_EQ(Bytes(m_path), Bytes(other.File("c")));
}

TEST_F(CacheLogTest, TornAppendLosesOnlyTheTornPersonAndIsThenWrittenAfresh) {
    m_entries[1] = Entry(2, 2);
    m_lbp[1] = Lbp(*m_entries[1]);
    Save();
    const std::vector<std::uint8_t> appended = Bytes(m_path);
    const std::size_t tail = appended.size() - m_before.size();
    // Where a kill during the append may leave the file: in the entry's header, in its
    // payload, between the entry and the lbp data, in the lbp data's payload.
    for (const std::size_t kept :
         {std::size_t{1}, std::size_t{39}, std::size_t{41}, tail / 2, tail - 1}) {
        SCOPED_TRACE(kept);
        std::ofstream(m_path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(appended.data()),
                   static_cast<std::streamsize>(m_before.size() + kept));
        const std::optional<CacheContents> contents = ReadCacheFile(m_path);
        ASSERT_TRUE(contents);
        ASSERT_EQ(contents->entries.size(), 4u);
        // Person 2 is either the new entry, whole, or the one before: never a torn one.
        const bool whole = contents->entries[1].stamps == m_entries[1]->stamps;
        EXPECT_EQ(contents->entries[1].faces, whole ? m_entries[1]->faces : Entry(2, 1)->faces);
        const std::optional<CachedLbp> lbp = ReadCacheLbp(m_path);
        ASSERT_TRUE(lbp);
        // Its lbp data, if any, is that of the entry's files.
        const LbpPerson expected = *Lbp(whole ? *m_entries[1] : *Entry(2, 1)).person;
        for (const CachedLbpPerson& person : lbp->persons) {
            if (person.id == 2) {
                EXPECT_TRUE(person.person->faces == expected.faces);
            }
        }
        EXPECT_TRUE(Save().whole) << "a torn file is not appended to";
        const TempDir fresh;
        ASSERT_TRUE(WriteCacheFile(fresh.File("c"), kStore, m_entries, m_lbp, m_decision).written);
        EXPECT_EQ(Bytes(m_path), Bytes(fresh.File("c")));
    }
}

// A record a reader found damaged is written again by the next save, not kept as it lies.
TEST_F(CacheLogTest, DamagedRecordFoundByAReaderIsWrittenAgain) {
    std::vector<std::uint8_t> damaged = m_before;
    const std::size_t entryRecord = RecordsOf(m_entries[0], nullptr);
    const std::size_t lbpRecord = RecordsOf(m_entries[0], &m_lbp[0]) - entryRecord;
    // In person 2's faces: past the file's header, person 1's records and person 2's stamps.
    damaged[56 + entryRecord + lbpRecord + 1000] ^= 1;
    std::ofstream(m_path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(damaged.data()),
               static_cast<std::streamsize>(damaged.size()));
    m_before = damaged;
    const std::optional<CacheContents> read = ReadCacheFile(m_path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->entries.size(), 3u);
    EXPECT_FALSE(Save().whole);
    ExpectAppended(entryRecord);
    const std::optional<CacheContents> again = ReadCacheFile(m_path);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->entries.size(), 4u);
}

}  // namespace
