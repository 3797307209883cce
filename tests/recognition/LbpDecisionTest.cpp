// The lbp method's decision: learnt from the gallery's own stored faces, and the faces evened
// out for light before their patterns.
#include "recognition/LbpDecision.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "common/TempDir.h"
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

// Every stored face while the gallery is small; then as many as the bound on face distances
// allows, but never fewer than the minimum, and each person at most once while they are fewer
// than the persons.
TEST_P(LbpStrangerSampleTest, IsBoundedAndSpreadOverThePersons) {
    const auto [name, persons, expected] = GetParam();
    const auto sample = LbpStrangerSample(persons, 6);
    ASSERT_EQ(sample.size(), expected);
    std::vector<int> taken(persons, 0);
    for (const auto& [person, face] : sample) {
        ASSERT_LT(person, persons);
        ASSERT_LT(face, 6u);
        ++taken[person];
    }
    if (expected <= persons) {
        for (const int t : taken) EXPECT_LE(t, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, LbpStrangerSampleTest,
    testing::Values(SampleCase{"One", 1, 0}, SampleCase{"Two", 2, 12},
                    SampleCase{"Hundred", 100, 600},
                    // 3,000,000 distances of 6 faces of 999 others.
                    SampleCase{"Thousand", 1000, 500}, SampleCase{"TenThousand", 10000, 50},
                    SampleCase{"HundredThousand", 100000, LbpDecision::kMinSample}),
    [](const testing::TestParamInfo<SampleCase>& info) { return std::string(info.param.name); });

cv::Mat OrlFace(int person, int photo) {
    char name[32];
    std::snprintf(name, sizeof name, "orl/s%02d/%02d.png", person, photo);
    cv::Mat face = cv::imread(TestData(name), cv::IMREAD_GRAYSCALE);
    cv::resize(face, face, cv::Size(100, 100));
    return face;
}

LbpPerson OrlPerson(int person) {
    std::vector<cv::Mat> faces;
    for (int photo = 1; photo <= 6; ++photo) faces.push_back(OrlFace(person, photo));
    return LbpMatcher::Person(faces);
}

TEST(FitLbpDecisionTest, GalleriesOfOneAndTwoAndAPersonEnrolledTwice) {
    const LbpPerson a = OrlPerson(3), b = OrlPerson(4), c = OrlPerson(5);
    const std::vector<const LbpPerson*> one{&a}, two{&a, &b}, three{&a, &b, &c},
        threeAndACopy{&a, &b, &c, &a};

    const LbpDecision lone = FitLbpDecision(one);
    EXPECT_EQ(lone.sample, 0u);
    EXPECT_EQ(lone.centre, LbpDecision::kLoneCentre);

    const LbpDecision pair = FitLbpDecision(two);
    EXPECT_EQ(pair.sample, 12u);
    EXPECT_GT(pair.threshold, 0.5);
    EXPECT_LT(pair.threshold, 1.0);

    // Distinct people: their stored faces as genuine photos lie below the strangers' threshold,
    // which is not raised.
    const LbpSampleScores scores = LbpScoreSample(three);
    ASSERT_EQ(scores.genuine.size(), 18u);
    EXPECT_EQ(FitLbpDecision(three).threshold,
              LbpDecision::FromStrangerScores(scores.stranger).threshold);

    // The copy's faces are left out of its twin's stored faces' comparisons, as their own.
    const LbpDecision plain = FitLbpDecision(three), copied = FitLbpDecision(threeAndACopy);
    EXPECT_EQ(copied.sample, 24u);
    EXPECT_NEAR(copied.threshold, plain.threshold, 0.03);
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
