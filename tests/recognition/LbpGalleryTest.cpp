// The lbp method on the recognition gallery gives what reading every person's files one after
// another gives, and never uses lbp data of faces that have changed since.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/CancellingProgress.h"
#include "common/EnrolledGallery.h"
#include "persons/PersonStore.h"
#include "platform/Progress.h"
#include "recognition/CacheFile.h"
#include "recognition/Gallery.h"
#include "recognition/LbpGallery.h"
#include "recognition/RecognizeEngine.h"
#include "recognition/ReferenceMatch.h"

namespace {

namespace fs = std::filesystem;

void Forget() {
    ForgetSharedGallery();
    ForgetSharedLbpGallery();
}

// The three enrolled persons and, after them: 4 with six equal faces (Eileen's face 2; too much
// alike for the eigen method, still compared by lbp) and 5 a copy of Lionel with one face file
// missing.
class LbpGalleryTest : public testing::Test {
protected:
    void SetUp() override {
        Forget();
        m_engine.SetupPaths(EnrolledGallery::Get().CopyTo(m_folder.Path()));
        ASSERT_EQ(m_engine.OpenProblem(), "");
        m_engine.m_method = MatchMethod::Lbp;
        for (const int id : {4, 5}) {
            const std::string row = "insert into facedata values (" + std::to_string(id) +
                                    ", 1.0, 'Copy', '', '', '');";
            m_engine.m_db.RunStatement(row.c_str());
        }
        for (int f = 0; f < PersonStore::kFaceCount; ++f) {
            fs::copy_file(Store().ColourFacePath(3, 2), Store().ColourFacePath(4, f));
            fs::copy_file(Store().ColourFacePath(2, f), Store().ColourFacePath(5, f));
        }
        fs::remove(Store().ColourFacePath(5, 4));
        // Files written within the file system's clock step are never kept: let them age.
        LetFilesAge();
    }
    void TearDown() override { Forget(); }

    PersonStore Store() { return PersonStore(m_engine.m_db, m_engine.m_imagesPath); }

    // The gallery's result is the one-at-a-time result, score for score (the same arithmetic on
    // the same faces, so bit for bit).
    MatchResult ExpectSameAsReference(const cv::Mat& face) {
        PersonStore store = Store();
        const MatchResult reference = FindBestMatchLbpReference(store, face);
        const MatchResult fast = m_engine.FindBestMatch(face);
        EXPECT_FALSE(fast.cancelled);
        EXPECT_EQ(fast.bestId, reference.bestId);
        EXPECT_EQ(fast.bestScore, reference.bestScore);
        EXPECT_EQ(fast.nearlyAsCloseId, reference.nearlyAsCloseId);
        EXPECT_EQ(fast.persons.size(), reference.persons.size());
        for (size_t i = 0; i < fast.persons.size() && i < reference.persons.size(); ++i) {
            const MatchResult::Person& f = fast.persons[i];
            const MatchResult::Person& r = reference.persons[i];
            EXPECT_EQ(f.id, r.id);
            EXPECT_EQ(f.skipped, r.skipped);
            EXPECT_EQ(f.score, r.score) << "person " << r.id;
            // The reference fits the gallery's decision afresh: a kept one that missed a
            // change gives other shares.
            EXPECT_EQ(f.strangerShare, r.strangerShare) << "person " << r.id;
        }
        return fast;
    }

    TempDir m_folder;
    CRecognizeEngine m_engine;
};

// Which test face: a held-out photo of a person, or one of the stored faces itself.
struct ProbeCase {
    const char* name;
    int person;
    int storedFace;  // -1: the held-out photo
};

void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

class LbpGalleryProbeTest : public LbpGalleryTest, public testing::WithParamInterface<ProbeCase> {};

TEST_P(LbpGalleryProbeTest, GivesTheOneAtATimeResultColdWarmAndFromTheCacheFile) {
    const ProbeCase& c = GetParam();
    const cv::Mat face = c.storedFace < 0
                             ? EnrolledGallery::Get().ProbeFace(c.person)
                             : GreyFace(Store().ColourFacePath(c.person, c.storedFace));
    ASSERT_FALSE(face.empty());
    const MatchResult cold = ExpectSameAsReference(face);
    EXPECT_EQ(cold.rebuilt, 5);
    // Person 5 cannot be read: it is looked at again every time.
    EXPECT_EQ(ExpectSameAsReference(face).rebuilt, 1);
    Forget();
    EXPECT_EQ(ExpectSameAsReference(face).rebuilt, 1) << "a new process reads the cache file";

    ASSERT_EQ(cold.persons.size(), 5u);
    EXPECT_EQ(cold.persons[3].skipped, "");
    EXPECT_EQ(cold.persons[4].skipped, "cannot read " + Store().ColourFacePath(5, 4));
}

INSTANTIATE_TEST_SUITE_P(
    Probes, LbpGalleryProbeTest,
    testing::Values(ProbeCase{"HeldOutGrace", 1, -1}, ProbeCase{"HeldOutLionel", 2, -1},
                    ProbeCase{"HeldOutEileen", 3, -1}, ProbeCase{"StoredFaceOfGrace", 1, 5},
                    // Eileen and person 4 hold this very face.
                    ProbeCase{"FaceSharedByTwoPersons", 3, 2}),
    [](const testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

TEST_F(LbpGalleryTest, StoredFaceNamesItsPersonAndTheEigenMethodSkipsTheAlikeOne) {
    EXPECT_EQ(m_engine.FindBestMatch(GreyFace(Store().ColourFacePath(1, 5))).bestId, 1);
    // Eileen and person 4 both hold this face; both are far nearer than the others' median, and
    // the tie goes to the lower id.
    EXPECT_EQ(m_engine.FindBestMatch(GreyFace(Store().ColourFacePath(3, 2))).bestId, 3);
    // The same gallery serves both methods.
    m_engine.m_method = MatchMethod::Eigen;
    const MatchResult eigen = m_engine.FindBestMatch(EnrolledGallery::Get().ProbeFace(1));
    EXPECT_EQ(eigen.rebuilt, 1);
    ASSERT_EQ(eigen.persons.size(), 5u);
    EXPECT_NE(eigen.persons[3].skipped.find("too much alike"), std::string::npos);
}

// A change of Lionel's stored faces that the file stamps notice, made after an lbp run; each
// round's change is another one.
struct ChangeCase {
    const char* name;
    std::function<void(CRecognizeEngine& engine, const PersonStore& store, int round)> change;
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class LbpChangeTest : public LbpGalleryTest, public testing::WithParamInterface<ChangeCase> {};

TEST_P(LbpChangeTest, GivesTheNewFacesResultAtOnceOrAfterAnEigenRun) {
    const cv::Mat face = EnrolledGallery::Get().ProbeFace(2);
    for (const int round : {0, 1}) {
        const bool eigenBetween = round == 1;
        SCOPED_TRACE(eigenBetween ? "eigen run between" : "lbp runs only");
        const MatchResult before = ExpectSameAsReference(face);
        LetFilesAge();
        GetParam().change(m_engine, Store(), round);
        if (eigenBetween) {
            m_engine.m_method = MatchMethod::Eigen;
            m_engine.FindBestMatch(face);
            m_engine.m_method = MatchMethod::Lbp;
        }
        const MatchResult after = ExpectSameAsReference(face);
        ASSERT_EQ(after.persons.size(), before.persons.size());
        EXPECT_NE(after.persons[1].score, before.persons[1].score) << "the change matters";
        LetFilesAge();
    }
}

// Other bytes of the same length: the JPEG's last byte before its end marker, which changes the
// picture a little and keeps it readable; its time stamp put back.
void RewriteInPlace(const fs::path& file) {
    struct stat status {};
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
    bytes.seekg(-3, std::ios::end);
    const char old = static_cast<char>(bytes.get());
    bytes.seekp(-3, std::ios::end);
    bytes.put(static_cast<char>(old ^ 0x5a));
    bytes.close();
    const timespec times[2] = {status.st_mtim, status.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, LbpChangeTest,
    testing::Values(ChangeCase{"RewrittenInPlaceSameSizeSameTime",
                               // The second round puts the bytes back, with new stamps.
                               [](CRecognizeEngine&, const PersonStore& store, int) {
                                   for (int f = 0; f < PersonStore::kFaceCount; ++f)
                                       RewriteInPlace(store.ColourFacePath(2, f));
                               }},
                    ChangeCase{"ReplacedByAnotherPersonsFace",
                               [](CRecognizeEngine&, const PersonStore& store, int round) {
                                   const int from = round == 0 ? 1 : 3;
                                   for (int f = 0; f < PersonStore::kFaceCount; ++f)
                                       fs::copy_file(store.ColourFacePath(from, f),
                                                     store.ColourFacePath(2, f),
                                                     fs::copy_options::overwrite_existing);
                               }},
                    ChangeCase{"DeletedAndIdReusedForAnotherPerson",
                               [](CRecognizeEngine& engine, const PersonStore& store, int round) {
                                   const int from = round == 0 ? 1 : 3;
                                   for (int f = 0; f < PersonStore::kFaceCount; ++f) {
                                       fs::remove(store.ColourFacePath(2, f));
                                       fs::copy_file(store.ColourFacePath(from, f),
                                                     store.ColourFacePath(2, f));
                                   }
                                   engine.m_db.RunStatement("delete from facedata where id = 2;");
                                   engine.m_db.RunStatement(
                                       "insert into facedata values (2, 1.0, 'New', '', '', '');");
                               }}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// A person enrolled a second time from the same faces, then deleted again: the decision follows
// each change, and either entry is named, the other one said to be nearly as close.
TEST_F(LbpGalleryTest, DecisionFollowsEnrolAndDeleteAndAPersonEnrolledTwiceIsStillNamed) {
    const cv::Mat face = EnrolledGallery::Get().ProbeFace(1);
    const MatchResult before = ExpectSameAsReference(face);
    ASSERT_EQ(before.bestId, 1);
    EXPECT_EQ(before.nearlyAsCloseId, 0);
    EXPECT_LT(before.persons[0].strangerShare, 0.01) << "few strangers come this near";

    m_engine.m_db.RunStatement("insert into facedata values (6, 1.0, 'Grace again', '', '', '');");
    for (int f = 0; f < PersonStore::kFaceCount; ++f)
        fs::copy_file(Store().ColourFacePath(1, f), Store().ColourFacePath(6, f));
    LetFilesAge();
    const MatchResult twice = ExpectSameAsReference(face);
    EXPECT_EQ(twice.bestId, 1) << "the tie goes to the lower id";
    EXPECT_EQ(twice.nearlyAsCloseId, 6);

    m_engine.m_db.RunStatement("delete from facedata where id = 6;");
    const MatchResult after = ExpectSameAsReference(face);
    EXPECT_EQ(after.bestId, 1);
    EXPECT_EQ(after.nearlyAsCloseId, 0);
    EXPECT_EQ(after.persons[0].strangerShare, before.persons[0].strangerShare)
        << "the same persons from the same files: the same decision";
}

TEST_F(LbpGalleryTest, CancelEndsTheRunWithNobodyAndKeepsNothingWrong) {
    const cv::Mat face = EnrolledGallery::Get().ProbeFace(3);
    ExpectSameAsReference(face);
    fs::copy_file(Store().ColourFacePath(1, 0), Store().ColourFacePath(3, 0),
                  fs::copy_options::overwrite_existing);
    SetProgressHandler(CancellingProgress());
    const MatchResult result = m_engine.FindBestMatch(face);
    SetProgressHandler(nullptr);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.bestId, 0);
    EXPECT_TRUE(result.persons.empty());

    // The next run, not cancelled, sees the changed face.
    const MatchResult next = ExpectSameAsReference(face);
    EXPECT_FALSE(next.cancelled);
}

// The lbp data and the decision a fresh process uses are the cache file's, not computed again:
// planted data (person 2 given Grace's features, a decision of another threshold) shows in its
// result, while it still stands for the same files and persons.
TEST_F(LbpGalleryTest, FreshProcessTakesTheLbpDataAndDecisionFromTheFile) {
    const cv::Mat face = EnrolledGallery::Get().ProbeFace(1);
    const MatchResult warm = ExpectSameAsReference(face);
    const std::string cachePath = m_engine.m_cachePath;
    std::optional<CachedLbp> lbp = ReadCacheLbp(cachePath);
    const std::optional<CacheContents> contents = ReadCacheFile(cachePath);
    ASSERT_TRUE(lbp && contents);
    ASSERT_EQ(lbp->persons.size(), 4u) << "every person read but the one missing a face";
    ASSERT_TRUE(lbp->decision);

    lbp->persons[1].person = lbp->persons[0].person;
    lbp->decision->decision.centre += 0.05;
    std::vector<std::shared_ptr<const GalleryEntry>> entries;
    for (const GalleryEntry& entry : contents->entries)
        entries.push_back(std::make_shared<const GalleryEntry>(entry));
    std::filesystem::remove(cachePath);
    ASSERT_TRUE(WriteCacheFile(cachePath, contents->identity, entries, lbp->persons, lbp->decision)
                    .written);

    Forget();
    const MatchResult planted = m_engine.FindBestMatch(face);
    ASSERT_EQ(planted.persons.size(), warm.persons.size());
    EXPECT_EQ(planted.persons[1].score, planted.persons[0].score) << "person 2 holds Grace's data";
    EXPECT_NE(planted.persons[1].score, warm.persons[1].score);
    EXPECT_NE(planted.persons[0].strangerShare, warm.persons[0].strangerShare)
        << "the planted decision";
}

// A decision kept in the file for other persons or files is fitted again.
TEST_F(LbpGalleryTest, DecisionOfOtherPersonsInTheFileIsFittedAgain) {
    const cv::Mat face = EnrolledGallery::Get().ProbeFace(2);
    ExpectSameAsReference(face);
    std::optional<CachedLbp> lbp = ReadCacheLbp(m_engine.m_cachePath);
    const std::optional<CacheContents> contents = ReadCacheFile(m_engine.m_cachePath);
    ASSERT_TRUE(lbp && lbp->decision && contents);
    lbp->decision->fittedFor ^= 1;
    lbp->decision->decision.centre += 0.05;
    std::vector<std::shared_ptr<const GalleryEntry>> entries;
    for (const GalleryEntry& entry : contents->entries)
        entries.push_back(std::make_shared<const GalleryEntry>(entry));
    std::filesystem::remove(m_engine.m_cachePath);
    ASSERT_TRUE(WriteCacheFile(m_engine.m_cachePath, contents->identity, entries, lbp->persons,
                               lbp->decision)
                    .written);
    Forget();
    ExpectSameAsReference(face);
}

}  // namespace
