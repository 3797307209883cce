#include "recognition/MatchScore.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Row = std::array<float, kCoeffColumns>;

// Training rows at the given distances from the probe {0.5, 0, 0, 0, 0}: each row differs from
// it in the first coefficient only.
CoeffTable RowsAtDistances(const std::array<float, kCoeffRows>& distances) {
    CoeffTable table{};
    for (int f = 0; f < kCoeffRows; ++f) table[f][0] = 0.5f - distances[f];
    return table;
}

const ProbeCoeffs kProbe{0.5f, 0, 0, 0, 0};

struct ScoreCase {
    const char* name;
    std::array<float, kCoeffRows> distances;
    double score;
};

// Names the case in test listings.
void PrintTo(const ScoreCase& c, std::ostream* os) { *os << c.name; }

class PersonScoreTest : public testing::TestWithParam<ScoreCase> {};

TEST_P(PersonScoreTest, SumsDistancesUnlessOneIsAStrongMatch) {
    const ScoreCase& c = GetParam();
    EXPECT_EQ(PersonScore(RowsAtDistances(c.distances), kProbe), c.score);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PersonScoreTest,
    testing::Values(ScoreCase{"NoStrongMatchSumsAllSix", {1, 2, 1, 2, 1, 2}, 9.0},
                    ScoreCase{"ExactlyHalfIsAddedNotStrong", {0.5f, 1, 1, 1, 1, 1}, 5.5},
                    ScoreCase{"JustBelowHalfIsStrong", {0.4999f, 1, 1, 1, 1, 1}, 0.0},
                    ScoreCase{"StrongAtTheFirstFace", {0, 3, 3, 3, 3, 3}, 0.0},
                    ScoreCase{"StrongAtTheSixthFaceDiscardsTheSum", {3, 3, 3, 3, 3, 0.25f}, 0.0}),
    [](const testing::TestParamInfo<ScoreCase>& info) { return std::string(info.param.name); });

TEST(FaceDistanceTest, SumIsRoundedToFloatAfterEachAddition) {
    // 1 + 2^-26 is 1 in single precision: a sum kept in double would give a root above 1.
    const Row face{0, 0, 0, 0, 0};
    const ProbeCoeffs probe{1.0f, std::ldexp(1.0f, -13), 0, 0, 0};
    EXPECT_EQ(FaceDistance(probe, face), 1.0);
    // The root itself is taken in double: sqrt(2) is not rounded to a float.
    EXPECT_EQ(FaceDistance({1.0f, 1.0f, 0, 0, 0}, face), std::sqrt(2.0));
}

TEST(NormaliseProbeTest, DividesByTheLargestMagnitudeOfEachColumn) {
    CoeffTable coeffs{};
    coeffs[2] = {-4.0f, 2.0f, 0, 1.0f, 0.5f};
    coeffs[4] = {3.0f, -8.0f, 0, 0.25f, 0};
    const ProbeCoeffs normalised = NormaliseProbe(coeffs, {2.0f, 4.0f, 7.0f, -3.0f, 1.0f});
    EXPECT_EQ(normalised[0], 0.5f);
    EXPECT_EQ(normalised[1], 0.5f);
    EXPECT_EQ(normalised[2], 0.0f) << "an all-zero column gives 0, not infinity";
    EXPECT_EQ(normalised[3], -3.0f);
    EXPECT_EQ(normalised[4], 2.0f);
}

}  // namespace
