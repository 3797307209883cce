// The fast path (kept entries, six dot products, all cores) gives the rebuild's answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "common/CancellingProgress.h"
#include "common/EnrolledGallery.h"
#include "persons/PersonStore.h"
#include "platform/Progress.h"
#include "recognition/Gallery.h"
#include "recognition/RecognizeEngine.h"
#include "recognition/ReferenceMatch.h"

namespace {

namespace fs = std::filesystem;

constexpr double kScoreTolerance = 1e-4;

// The three enrolled persons and, after them: 4 a copy of person 2 (equal scores), 5 with a
// face file missing, 6 with six equal faces (too much alike), 7 a copy of person 1.
class FastMatchTest : public testing::Test {
protected:
    void SetUp() override {
        ForgetSharedGallery();
        const std::string cascade = EnrolledGallery::Get().CopyTo(m_folder.Path());
        m_engine.SetupPaths(cascade);
        ASSERT_EQ(m_engine.OpenProblem(), "");
        CopyPerson(2, 4);
        CopyPerson(3, 5);
        fs::remove(Store().ColourFacePath(5, 2));
        CopyPerson(1, 6);
        for (int f = 1; f < PersonStore::kFaceCount; ++f)
            fs::copy_file(Store().ColourFacePath(6, 0), Store().ColourFacePath(6, f),
                          fs::copy_options::overwrite_existing);
        CopyPerson(1, 7);
    }
    void TearDown() override { ForgetSharedGallery(); }

    PersonStore Store() { return PersonStore(m_engine.m_db, m_engine.m_imagesPath); }

    void CopyPerson(int from, int to) {
        const std::string row =
            "insert into facedata values (" + std::to_string(to) + ", 1.0, 'Copy', '', '', '');";
        m_engine.m_db.RunStatement(row.c_str());
        const PersonStore store = Store();
        for (int f = 0; f < PersonStore::kFaceCount; ++f)
            fs::copy_file(store.ColourFacePath(from, f), store.ColourFacePath(to, f));
    }

    // The fast result is the reference's: the same persons, skips and winner, and every score
    // within the tolerance.
    void ExpectSameAsReference(const cv::Mat& face) {
        PersonStore store = Store();
        const MatchResult reference = FindBestMatchReference(store, face);
        const MatchResult fast = m_engine.FindBestMatch(face);
        ASSERT_EQ(fast.persons.size(), reference.persons.size());
        for (size_t i = 0; i < fast.persons.size(); ++i) {
            const MatchResult::Person& f = fast.persons[i];
            const MatchResult::Person& r = reference.persons[i];
            EXPECT_EQ(f.id, r.id);
            EXPECT_EQ(f.skipped, r.skipped);
            if (r.skipped.empty()) {
                EXPECT_NEAR(f.score, r.score, kScoreTolerance) << "person " << r.id;
            }
        }
        EXPECT_EQ(fast.bestId, reference.bestId);
        EXPECT_NEAR(fast.bestScore, reference.bestScore, kScoreTolerance);
        EXPECT_FALSE(fast.cancelled);
    }

    TempDir m_folder;
    CRecognizeEngine m_engine;
};

// Which test face: a held-out photo of a person, or one of the stored faces itself.
struct ProbeCase {
    const char* name;
    int person;
    int storedFace;  // -1: the held-out photo
    int winner;      // the id the rebuild reports
};

void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

class FastMatchProbeTest : public FastMatchTest, public testing::WithParamInterface<ProbeCase> {};

TEST_P(FastMatchProbeTest, GivesTheReferenceScoresAndWinner) {
    const ProbeCase& c = GetParam();
    const cv::Mat face = c.storedFace < 0
                             ? EnrolledGallery::Get().ProbeFace(c.person)
                             : GreyFace(Store().ColourFacePath(c.person, c.storedFace));
    ASSERT_FALSE(face.empty());
    ExpectSameAsReference(face);
    EXPECT_EQ(m_engine.FindBestMatch(face).bestId, c.winner);
}

INSTANTIATE_TEST_SUITE_P(
    Probes, FastMatchProbeTest,
    testing::Values(ProbeCase{"HeldOutGrace", 1, -1, 1}, ProbeCase{"HeldOutLionel", 2, -1, 2},
                    ProbeCase{"HeldOutEileen", 3, -1, 3},
                    // A strong match scores 0 wherever it lies among the six faces.
                    ProbeCase{"StrongMatchAtFirstFace", 3, 0, 3},
                    ProbeCase{"StrongMatchAtSixthFace", 3, 5, 3},
                    // Person 7 scores 0 as well, but the lower id is reported.
                    ProbeCase{"StrongMatchOfACopiedPerson", 7, 5, 1}),
    [](const testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

TEST_F(FastMatchTest, CopiesScoreExactlyAlikeAndSkipsKeepTheirReasons) {
    const MatchResult result = m_engine.FindBestMatch(EnrolledGallery::Get().ProbeFace(2));
    ASSERT_EQ(result.persons.size(), 7u);
    EXPECT_EQ(result.persons[3].score, result.persons[1].score);
    EXPECT_EQ(result.persons[6].score, result.persons[0].score);
    EXPECT_EQ(result.bestId, 2);
    EXPECT_EQ(result.persons[4].skipped, "cannot read " + Store().ColourFacePath(5, 2));
    EXPECT_NE(result.persons[5].skipped.find("too much alike"), std::string::npos);
}

TEST_F(FastMatchTest, KeptEntriesGiveTheSameScoresBitForBit) {
    const cv::Mat face = EnrolledGallery::Get().ProbeFace(1);
    LetFilesAge();
    const MatchResult cold = m_engine.FindBestMatch(face);
    const MatchResult warm = m_engine.FindBestMatch(face);
    ForgetSharedGallery();
    const MatchResult fromFile = m_engine.FindBestMatch(face);
    EXPECT_EQ(cold.rebuilt, 7);
    // Person 5 cannot be read: it is looked at again every time.
    EXPECT_EQ(warm.rebuilt, 1);
    EXPECT_EQ(fromFile.rebuilt, 1);
    for (size_t i = 0; i < cold.persons.size(); ++i) {
        EXPECT_EQ(warm.persons[i].score, cold.persons[i].score);
        EXPECT_EQ(fromFile.persons[i].score, cold.persons[i].score);
    }
}

TEST_F(FastMatchTest, EmptyTestFaceIsComparedWithNobody) {
    const MatchResult result = m_engine.FindBestMatch(cv::Mat());
    EXPECT_TRUE(result.persons.empty());
}

TEST_F(FastMatchTest, CancelEndsTheRunWithNobody) {
    SetProgressHandler(CancellingProgress());
    const MatchResult result = m_engine.FindBestMatch(EnrolledGallery::Get().ProbeFace(1));
    SetProgressHandler(nullptr);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.bestId, 0);
    EXPECT_TRUE(result.persons.empty());

    // The next run, not cancelled, names the person as usual.
    EXPECT_EQ(m_engine.FindBestMatch(EnrolledGallery::Get().ProbeFace(1)).bestId, 1);
}

}  // namespace
