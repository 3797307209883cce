// The cache file's codec: what is written is read back exactly; any cut, extra byte or damage
// gives nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "common/TempDir.h"
#include "recognition/CacheFile.h"

namespace {

// Entries with every field filled: a person that can be compared, one that cannot, another one.
std::vector<std::shared_ptr<const GalleryEntry>> SomeEntries() {
    cv::RNG rng(7);
    std::vector<std::shared_ptr<const GalleryEntry>> entries;
    for (const int id : {2, 5, 11}) {
        auto entry = std::make_shared<GalleryEntry>();
        entry->id = id;
        for (FileStamp& stamp : entry->stamps)
            stamp = {rng.uniform(1, 5000), static_cast<std::int64_t>(rng.uniform(0, 1 << 30)) << 30,
                     static_cast<std::int64_t>(rng.uniform(0, 1 << 30)) << 30,
                     static_cast<std::uint64_t>(rng.uniform(1, 1 << 30)), 2049};
        if (id == 5) {
            entry->skipped = "the six stored faces of person 5 are too much alike to compare";
        } else {
            entry->faces.resize(kFacesPerPerson * kFacePixels);
            for (auto& pixel : entry->faces) pixel = static_cast<std::uint8_t>(rng.uniform(0, 256));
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

const StoreIdentity kStore{2049, 131075, 2049, 131090};

class CacheFileTest : public testing::Test {
protected:
    void SetUp() override {
        const std::string path = m_folder.File("recognition.cache");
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
    ASSERT_EQ(contents->entries.size(), m_entries.size());
    for (size_t i = 0; i < m_entries.size(); ++i)
        ExpectSameEntry(contents->entries[i], *m_entries[i]);
}

TEST_F(CacheFileTest, EmptyGalleryIsAFileToo) {
    const std::string path = m_folder.File("empty.cache");
    ASSERT_TRUE(WriteCacheFile(path, kStore, {}).written);
    const std::optional<CacheContents> contents = ReadCacheFile(path);
    ASSERT_TRUE(contents);
    EXPECT_TRUE(contents->entries.empty());
}

TEST_F(CacheFileTest, EveryCutAtABoundaryGivesNothing) {
    // The header's fields end at 8, 12, 44 and 48; the first entry's stamps at 292, its reason's
    // length at 296; then its faces and numbers, the skipped entry, the last one and the checksum.
    std::vector<size_t> cuts = {0,  1,   7,   8,   11,  12,  43,    44,    47,    48,   51,
                                52, 291, 292, 295, 296, 297, 60296, 60297, 60655, 60656};
    for (size_t back = 1; back <= 9; ++back) cuts.push_back(m_bytes.size() - back);
    for (size_t cut = 1; cut < m_bytes.size(); cut *= 2) cuts.push_back(cut);
    for (const size_t cut : cuts) {
        ASSERT_LT(cut, m_bytes.size());
        EXPECT_FALSE(Decode({m_bytes.begin(), m_bytes.begin() + cut})) << "cut at " << cut;
    }
    EXPECT_TRUE(Decode(m_bytes));
}

TEST_F(CacheFileTest, ExtraByteGivesNothing) {
    std::vector<std::uint8_t> longer = m_bytes;
    longer.push_back(0);
    EXPECT_FALSE(Decode(longer));
}

TEST_F(CacheFileTest, ChangedByteAnywhereGivesNothing) {
    for (size_t at = 0; at < m_bytes.size(); at += 997) {
        std::vector<std::uint8_t> damaged = m_bytes;
        damaged[at] ^= 0x10;
        EXPECT_FALSE(Decode(damaged)) << "byte " << at;
    }
}

TEST_F(CacheFileTest, MissingFileGivesNothing) {
    EXPECT_FALSE(ReadCacheFile(m_folder.File("none.cache")));
}

TEST_F(CacheFileTest, UnwritablePlaceLeavesNothingBehind) {
    EXPECT_FALSE(
        WriteCacheFile(m_folder.File("no/such/folder/recognition.cache"), kStore, m_entries).written);
}

}  // namespace
