// The lbp method's decision: learnt from the gallery's own stored faces, and the faces evened
// out for light before their patterns.
#include "recognition/LbpDecision.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "common/OrlFace.h"
#include "common/TempDir.h"
#include "recognition/LbpPacking.h"
#include "recognition/LbpScores.h"

namespace {

// Best scores spread evenly about a middle: a stand-in for a gallery's stored faces as
// strangers.
std::vector<double> Spread(double middle, double width, int count = 101) {
    std::vector<double> best;
    for (int i = 0; i < count; ++i) best.push_back(middle + width * (i - count / 2) / count);
    return best;
}

TEST(LbpDecisionTest, MovesWithTheStrangersScores) {
    const LbpDecision base = LbpDecision::FromStrangerScores(Spread(0.95, 0.1));
    EXPECT_NEAR(base.centre, 0.95, 1e-12);
    EXPECT_LT(base.threshold, base.centre);
    EXPECT_NEAR(base.StrangerShare(base.threshold), LbpDecision::kFalseMatchRate, 1e-6);
    EXPECT_NEAR(base.StrangerShare(base.centre), 0.5, 1e-12);

    const LbpDecision nearer = LbpDecision::FromStrangerScores(Spread(0.85, 0.1));
    EXPECT_NEAR(nearer.threshold, base.threshold - 0.1, 1e-9) << "strangers come nearer here";
    const LbpDecision wider = LbpDecision::FromStrangerScores(Spread(0.95, 0.2));
    EXPECT_LT(wider.threshold, base.threshold) << "some strangers come much nearer here";
}

TEST(LbpDecisionTest, AFewFacesNearAnotherPersonDoNotDragTheThresholdDown) {
    std::vector<double> best = Spread(0.95, 0.1);
    const double threshold = LbpDecision::FromStrangerScores(best).threshold;
    best.insert(best.end(), {0.1, 0.1, 0.1});
    EXPECT_NEAR(LbpDecision::FromStrangerScores(best).threshold, threshold, 0.005);
}

TEST(LbpDecisionTest, WithTooFewFacesItIsTheLoneGallerys) {
    for (const std::vector<double>& best : {std::vector<double>{}, std::vector<double>{0.5, 0.6}}) {
        const LbpDecision d = LbpDecision::FromStrangerScores(best);
        EXPECT_EQ(d.centre, LbpDecision::kLoneCentre);
        EXPECT_EQ(d.spread, LbpDecision::kLoneSpread);
        EXPECT_EQ(d.sample, best.size());
    }
}

// A gallery of look-alike relatives: its stored faces score as low against each other as against
// their own persons, so the strangers' fit alone would turn most genuine photos away.
TEST(LbpDecisionTest, IsRaisedUntilMostStoredFacesAreNamedAsTheirOwnPersons) {
    const std::vector<double> stranger = Spread(0.95, 0.1);
    const LbpDecision alone = LbpDecision::FromStrangerScores(stranger);

    const LbpDecision distinct = LbpDecision::FromSampleScores({stranger, Spread(0.6, 0.2)});
    EXPECT_EQ(distinct.threshold, alone.threshold) << "the genuine faces lie well below it";

    const std::vector<double> relatives = Spread(0.85, 0.3);
    const LbpDecision raised = LbpDecision::FromSampleScores({stranger, relatives});
    EXPECT_GT(raised.threshold, alone.threshold);
    const auto named = std::count_if(relatives.begin(), relatives.end(),
                                     [&](double g) { return g < raised.threshold; });
    EXPECT_GE(named, 0.9 * relatives.size());
    EXPECT_LT(named, 0.92 * relatives.size()) << "raised no further than needed";
    EXPECT_EQ(raised.centre, alone.centre) << "the certainty still reads the strangers' fit";

    const LbpDecision lone = LbpDecision::FromSampleScores({{}, relatives});
    EXPECT_EQ(lone.threshold, LbpDecision::FromStrangerScores({}).threshold)
        << "a gallery of one has no strangers' fit to raise";
}

struct SampleCase {
    const char* name;
    std::size_t persons, expected;
};

void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.name; }

class LbpStrangerSampleTest : public testing::TestWithParam<SampleCase> {};

std::vector<int> Ids(std::size_t count, int first = 1) {
    std::vector<int> ids(count);
    std::iota(ids.begin(), ids.end(), first);
    return ids;
}

// The sampled faces as (person id, face).
std::set<std::pair<int, std::size_t>> SampledFaces(
    const std::vector<int>& ids, std::size_t sampleDistances = LbpDecision::kSampleDistances) {
    std::set<std::pair<int, std::size_t>> faces;
    for (const auto& [index, face] : LbpStrangerSample(ids, 6, sampleDistances))
        faces.emplace(ids[index], face);
    return faces;
}

// Every stored face while the gallery is small; then as many as the bound on face distances
// allows, but never fewer than the minimum, each face once.
TEST_P(LbpStrangerSampleTest, IsBoundedAndTakesEachFaceOnce) {
    const auto [name, persons, expected] = GetParam();
    const auto sample = LbpStrangerSample(Ids(persons), 6);
    ASSERT_EQ(sample.size(), expected);
    for (const auto& [person, face] : sample) {
        ASSERT_LT(person, persons);
        ASSERT_LT(face, 6u);
    }
    EXPECT_EQ(SampledFaces(Ids(persons)).size(), expected);
}

// One person enrolled or deleted: only that person's faces enter or leave the sample, and at
// most one more face where the bound gives one face fewer or more. The persons' order does not
// matter.
TEST_P(LbpStrangerSampleTest, StaysPutWhenOnePersonComesOrGoes) {
    const auto [name, persons, expected] = GetParam();
    if (persons < 3) GTEST_SKIP() << "every face is sampled";
    const std::vector<int> ids = Ids(persons);
    const auto before = SampledFaces(ids);

    std::vector<int> enrolled = ids;
    enrolled.insert(enrolled.begin(), 1'000'000);
    const auto after = SampledFaces(enrolled);
    std::size_t kept = 0;
    for (const auto& face : before) kept += after.count(face);
    const auto newcomer = std::count_if(after.begin(), after.end(),
                                        [](const auto& face) { return face.first == 1'000'000; });
    EXPECT_GE(kept + 1, before.size() - static_cast<std::size_t>(newcomer)) << "enrolled";

    std::vector<int> deleted = ids;
    const int gone = before.begin()->first;
    std::erase(deleted, gone);
    std::reverse(deleted.begin(), deleted.end());
    const auto without = SampledFaces(deleted);
    const auto left = std::count_if(before.begin(), before.end(),
                                    [&](const auto& face) { return face.first == gone; });
    kept = 0;
    for (const auto& face : before) kept += without.count(face);
    EXPECT_GE(kept + 1, before.size() - static_cast<std::size_t>(left)) << "deleted";
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, LbpStrangerSampleTest,
    testing::Values(SampleCase{"One", 1, 0}, SampleCase{"Two", 2, 12},
                    SampleCase{"Hundred", 100, 600},
                    // 3,000,000 distances of 6 faces of 999 others.
                    SampleCase{"Thousand", 1000, 500}, SampleCase{"TenThousand", 10000, 50},
                    SampleCase{"HundredThousand", 100000, LbpDecision::kMinSample}),
    [](const testing::TestParamInfo<SampleCase>& info) { return std::string(info.param.name); });

LbpPerson OrlPerson(int person) {
    std::vector<cv::Mat> faces;
    for (int photo = 1; photo <= 6; ++photo) faces.push_back(OrlFace(person, photo));
    return LbpMatcher::Person(faces);
}

TEST(FitLbpDecisionTest, GalleriesOfOneAndTwoAndAPersonEnrolledTwice) {
    const LbpPerson a = OrlPerson(3), b = OrlPerson(4), c = OrlPerson(5);
    const std::vector<const LbpPerson*> one{&a}, two{&a, &b}, three{&a, &b, &c},
        threeAndACopy{&a, &b, &c, &a};

    const LbpDecision lone = FitLbpDecision(Ids(1), one);
    EXPECT_EQ(lone.sample, 0u);
    EXPECT_EQ(lone.centre, LbpDecision::kLoneCentre);

    const LbpDecision pair = FitLbpDecision(Ids(2), two);
    EXPECT_EQ(pair.sample, 12u);
    EXPECT_GT(pair.threshold, 0.5);
    EXPECT_LT(pair.threshold, 1.0);

    // Distinct people: their stored faces as genuine photos lie below the strangers' threshold,
    // which is not raised.
    const LbpSampleScores scores = LbpScoreSample(Ids(3), three);
    ASSERT_EQ(scores.genuine.size(), 18u);
    EXPECT_EQ(FitLbpDecision(Ids(3), three).threshold,
              LbpDecision::FromStrangerScores(scores.stranger).threshold);

    // The copy's faces are left out of its twin's stored faces' comparisons, as their own.
    const LbpDecision plain = FitLbpDecision(Ids(3), three),
                      copied = FitLbpDecision(Ids(4), threeAndACopy);
    EXPECT_EQ(copied.sample, 24u);
    EXPECT_NEAR(copied.threshold, plain.threshold, 0.03);
}

// A gallery of real faces for the kept sample distances: persons made of six of the eight photos
// of each of four subjects, as they are and mirrored, ids from 1.
struct SampledGallery {
    std::vector<int> ids;
    std::vector<std::shared_ptr<const LbpPerson>> persons;

    static std::shared_ptr<const LbpPerson> Person(int subject, int firstPhoto, bool mirrored) {
        std::vector<cv::Mat> faces;
        for (int photo = firstPhoto; photo < firstPhoto + 6; ++photo) {
            cv::Mat face = OrlFace(subject, (photo - 1) % 8 + 1);
            if (mirrored) cv::flip(face, face, 1);
            faces.push_back(face);
        }
        return std::make_shared<const LbpPerson>(LbpMatcher::Person(faces));
    }
    static const SampledGallery& Base() {
        static const SampledGallery base = [] {
            SampledGallery g;
            for (int subject = 3; subject <= 6; ++subject)
                for (const int first : {1, 3, 6})
                    for (const bool mirrored : {false, true}) {
                        g.ids.push_back(static_cast<int>(g.ids.size()) + 1);
                        g.persons.push_back(Person(subject, first, mirrored));
                    }
            return g;
        }();
        return base;
    }

    LbpSampleScores FullFit(std::size_t sampleDistances) const {
        std::vector<const LbpPerson*> data;
        for (const auto& p : persons) data.push_back(p.get());
        return LbpScoreSample(ids, data, {}, sampleDistances);
    }
    std::set<std::pair<int, std::size_t>> Sampled(std::size_t sampleDistances) const {
        return SampledFaces(ids, sampleDistances);
    }
    bool IsSampled(int id, std::size_t sampleDistances) const {
        for (const auto& face : Sampled(sampleDistances))
            if (face.first == id) return true;
        return false;
    }
    // The first person, from the end, that is (or is not) sampled.
    std::size_t Find(bool sampled, std::size_t sampleDistances) const {
        for (std::size_t i = ids.size(); i-- > 0;)
            if (IsSampled(ids[i], sampleDistances) == sampled) return i;
        ADD_FAILURE() << "no such person";
        return 0;
    }
};

// A bound that samples 32 of the 144 faces: some persons are sampled, others not.
constexpr std::size_t kSmallBound = 1000;

struct RefitCase {
    const char* name;
    // Changes the gallery; returns how many face distances the refit should compute.
    std::function<std::size_t(SampledGallery&)> change;
};

void PrintTo(const RefitCase& c, std::ostream* os) { *os << c.name; }

class LbpSampleDistancesTest : public testing::TestWithParam<RefitCase> {};

// After each change, the kept distances give the full fit's scores number for number, having
// computed only what the change made new: the changed person's faces against each sampled face,
// and a whole row for a sampled face that is new or whose person changed.
TEST_P(LbpSampleDistancesTest, RefitGivesTheFullFitAtTheCostOfTheChange) {
    SampledGallery gallery = SampledGallery::Base();
    LbpSampleDistances kept({}, kSmallBound);
    const LbpSampleScores first = kept.Scores(gallery.ids, gallery.persons);
    EXPECT_EQ(kept.Computed(), 32u * 144u) << "everything, the first time";
    const LbpSampleScores full = gallery.FullFit(kSmallBound);
    ASSERT_GT(full.stranger.size(), 10u) << "most sampled faces meet strangers";
    EXPECT_EQ(first.stranger, full.stranger);
    EXPECT_EQ(first.genuine, full.genuine);

    const std::size_t expected = GetParam().change(gallery);
    const LbpSampleScores refit = kept.Scores(gallery.ids, gallery.persons);
    const LbpSampleScores fullAfter = gallery.FullFit(kSmallBound);
    EXPECT_EQ(refit.stranger, fullAfter.stranger);
    EXPECT_EQ(refit.genuine, fullAfter.genuine);
    EXPECT_EQ(LbpDecision::FromSampleScores(refit).threshold,
              LbpDecision::FromSampleScores(fullAfter).threshold);
    EXPECT_EQ(kept.Computed(), expected);
}

// How many of the person's faces are sampled.
std::size_t SampledOf(const std::set<std::pair<int, std::size_t>>& sampled, int id) {
    return static_cast<std::size_t>(std::count_if(
        sampled.begin(), sampled.end(), [&](const auto& face) { return face.first == id; }));
}

// The work of a refit where the person with this id got new data: its faces against every
// sampled face, and each sampled face of its own against everybody.
std::size_t NewDataWork(const SampledGallery& g, int id) {
    const auto sampled = g.Sampled(kSmallBound);
    const std::size_t own = SampledOf(sampled, id), all = g.ids.size() * 6;
    return (sampled.size() - own) * 6 + own * all;
}

// A deletion's work: the rows of faces that entered the sample.
std::size_t EnteredWork(const std::set<std::pair<int, std::size_t>>& before,
                        const SampledGallery& g) {
    std::size_t entered = 0;
    for (const auto& face : g.Sampled(kSmallBound)) entered += before.count(face) == 0;
    return entered * g.ids.size() * 6;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, LbpSampleDistancesTest,
    testing::Values(
        RefitCase{"EnrolledNotSampled",
                  [](SampledGallery& g) {
                      int id = 100;
                      do {
                          ++id;
                          g.ids.push_back(id);
                          if (!g.IsSampled(id, kSmallBound)) break;
                          g.ids.pop_back();
                      } while (true);
                      g.persons.push_back(SampledGallery::Person(4, 2, false));
                      return std::size_t{32 * 6};
                  }},
        RefitCase{"EnrolledIntoTheSample",
                  [](SampledGallery& g) {
                      int id = 100;
                      do {
                          ++id;
                          g.ids.push_back(id);
                          if (g.IsSampled(id, kSmallBound)) break;
                          g.ids.pop_back();
                      } while (true);
                      g.persons.push_back(SampledGallery::Person(4, 2, true));
                      return NewDataWork(g, id);
                  }},
        RefitCase{"DeletedNotSampled",
                  [](SampledGallery& g) {
                      const auto before = g.Sampled(kSmallBound);
                      const std::size_t at = g.Find(false, kSmallBound);
                      g.ids.erase(g.ids.begin() + static_cast<std::ptrdiff_t>(at));
                      g.persons.erase(g.persons.begin() + static_cast<std::ptrdiff_t>(at));
                      return EnteredWork(before, g);
                  }},
        RefitCase{"DeletedSampled",
                  [](SampledGallery& g) {
                      const auto before = g.Sampled(kSmallBound);
                      const std::size_t at = g.Find(true, kSmallBound);
                      g.ids.erase(g.ids.begin() + static_cast<std::ptrdiff_t>(at));
                      g.persons.erase(g.persons.begin() + static_cast<std::ptrdiff_t>(at));
                      return EnteredWork(before, g);
                  }},
        // New faces for an enrolled person: an edit, or a face file replaced on disk
        // (which gives the person new data the same way).
        RefitCase{"EditedNotSampled",
                  [](SampledGallery& g) {
                      const std::size_t at = g.Find(false, kSmallBound);
                      g.persons[at] = SampledGallery::Person(5, 2, false);
                      return NewDataWork(g, g.ids[at]);
                  }},
        RefitCase{"EditedSampled",
                  [](SampledGallery& g) {
                      const std::size_t at = g.Find(true, kSmallBound);
                      g.persons[at] = SampledGallery::Person(5, 2, false);
                      return NewDataWork(g, g.ids[at]);
                  }},
        RefitCase{"OneFaceReplacedOfASampledPerson",
                  [](SampledGallery& g) {
                      const std::size_t at = g.Find(true, kSmallBound);
                      LbpPerson changed = *g.persons[at];
                      changed.faces[0] = PackLbpFeatures(LbpMatcher::Features(OrlFace(6, 8)));
                      g.persons[at] = std::make_shared<const LbpPerson>(std::move(changed));
                      return NewDataWork(g, g.ids[at]);
                  }},
        // The same data given again in another order costs nothing.
        RefitCase{"NothingButTheOrder",
                  [](SampledGallery& g) {
                      std::reverse(g.ids.begin(), g.ids.end());
                      std::reverse(g.persons.begin(), g.persons.end());
                      return std::size_t{0};
                  }}),
    [](const testing::TestParamInfo<RefitCase>& info) { return std::string(info.param.name); });

// Down to one person and back: the kept distances follow, and one person has no sample.
TEST(LbpSampleDistancesTest, GalleriesOfOneAndTwoPersons) {
    const SampledGallery& base = SampledGallery::Base();
    LbpSampleDistances kept;
    for (const std::size_t size : {2, 1, 2, 3, 2}) {
        SCOPED_TRACE(size);
        SampledGallery g;
        g.ids.assign(base.ids.begin(), base.ids.begin() + static_cast<std::ptrdiff_t>(size));
        g.persons.assign(base.persons.begin(),
                         base.persons.begin() + static_cast<std::ptrdiff_t>(size));
        const LbpSampleScores refit = kept.Scores(g.ids, g.persons);
        const LbpSampleScores full = g.FullFit(LbpDecision::kSampleDistances);
        EXPECT_EQ(refit.stranger, full.stranger);
        EXPECT_EQ(refit.genuine, full.genuine);
        EXPECT_EQ(refit.genuine.size(), size == 1 ? 0u : size * 6);
    }
}

// Light from one side: each pixel's brightness times a light that falls from 1.4 to 0.15
// across the face.
cv::Mat SideLit(const cv::Mat& face) {
    cv::Mat lit;
    face.convertTo(lit, CV_32F);
    for (int x = 0; x < lit.cols; ++x)
        lit.col(x) *= 0.15 + 1.25 / (1 + std::exp((x / 100.0 - 0.5) * 9));
    lit.convertTo(lit, CV_8U);
    return lit;
}

// A person's score for their own test photo, lit from one side, against four persons: the light
// costs it far less once the faces are evened out (the scores of the two are on scales of their
// own, so what is compared is how much the light moves each).
TEST(LbpEvenLightTest, ASideLitFaceLosesLittleOfItsNearnessToItsPerson) {
    auto ownScore = [](int own, const cv::Mat& probe, bool photometric) {
        LbpSettings settings;
        settings.photometric = photometric;
        std::vector<double> faceDistances;
        for (const int person : {own, own == 3 ? 4 : 3}) {
            std::vector<cv::Mat> faces;
            for (int photo = 1; photo <= 6; ++photo) faces.push_back(OrlFace(person, photo));
            std::vector<double> d(6);
            LbpMatcher::FaceDistances(LbpMatcher::Person(faces, settings),
                                      LbpMatcher::Features(probe, settings), d, settings);
            faceDistances.insert(faceDistances.end(), d.begin(), d.end());
        }
        return LbpRelativeScores(faceDistances, 6)[0];
    };
    for (const int person : {3, 4, 5, 6}) {
        const cv::Mat face = OrlFace(person, 7), lit = SideLit(face);
        const double before = ownScore(person, lit, false) - ownScore(person, face, false);
        const double after = ownScore(person, lit, true) - ownScore(person, face, true);
        EXPECT_LT(after, 0.03) << "person " << person;
        EXPECT_LT(after, before - 0.03) << "person " << person;
    }
}

}  // namespace
