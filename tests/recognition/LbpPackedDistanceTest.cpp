// The distances taken from the packed faces a person keeps are those of their unpacked floats,
// bit for bit, on real faces and on the packing's edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "common/OrlFace.h"
#include "common/TempDir.h"
#include "recognition/LbpPacking.h"

namespace {

// Two photos of each of five persons, and a flat face, whose cells have few bins.
std::vector<cv::Mat> Faces() {
    std::vector<cv::Mat> faces;
    for (int person = 3; person <= 7; ++person)
        for (const int photo : {7, 8}) faces.push_back(OrlFace(person, photo));
    faces.push_back(cv::Mat(100, 100, CV_8UC1, cv::Scalar(128)));
    return faces;
}

struct DistanceCase {
    const char* name;
    LbpSettings settings;
    std::uint8_t form;  // of the packed faces: kLbpCountsForm or kLbpFloatsForm
};

void PrintTo(const DistanceCase& c, std::ostream* os) { *os << c.name; }

class LbpPackedDistanceTest : public testing::TestWithParam<DistanceCase> {};

TEST_P(LbpPackedDistanceTest, EqualsTheFloatDistanceBitForBit) {
    const DistanceCase& c = GetParam();
    const std::vector<cv::Mat> faces = Faces();
    const LbpPerson person = LbpMatcher::Person(faces, c.settings);
    for (const std::vector<std::uint8_t>& packed : person.faces) ASSERT_EQ(packed[0], c.form);
    std::vector<double> distances(faces.size());
    for (const cv::Mat& probeFace : faces) {
        const LbpFeatures probe = LbpMatcher::Features(probeFace, c.settings);
        LbpMatcher::FaceDistances(person, probe, distances, c.settings);
        for (std::size_t f = 0; f < faces.size(); ++f) {
            const LbpFeatures face = LbpMatcher::Features(faces[f], c.settings);
            EXPECT_EQ(distances[f], LbpMatcher::FeatureDistance(face, probe, c.settings)) << f;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, LbpPackedDistanceTest,
    testing::Values(DistanceCase{"Default", {}, kLbpCountsForm},
                    DistanceCase{"TwoRings", {.secondRadius = 3}, kLbpCountsForm},
                    DistanceCase{"Untrimmed", {.trim = 0}, kLbpCountsForm},
                    // A 16 x 16 pattern area in 7 x 7 cells: cells of four to nine pixels.
                    DistanceCase{"SmallCells", {.rim = 40}, kLbpCountsForm},
                    DistanceCase{"WeightedCentre", {.centre = 2.0}, kLbpFloatsForm}),
    [](const testing::TestParamInfo<DistanceCase>& info) { return std::string(info.param.name); });

// Cells packed by hand at the limits of the counts, against a real face: their values are the
// roots of each bin's share, whether a count is small or large, and the distance theirs.
TEST(LbpPackedCountsTest, LargestCountsAndEmptyCellsGiveTheFloatDistance) {
    const LbpFeatures probe = LbpMatcher::Features(OrlFace(3, 1));
    const std::size_t cells = probe.size() / kLbpPackedBins;
    std::vector<std::uint8_t> packed(1 + probe.size(), 0);
    packed[0] = kLbpCountsForm;
    for (std::size_t c = 0; c < cells; ++c) {
        std::uint8_t* cell = packed.data() + 1 + c * kLbpPackedBins;
        // One bin holding the largest count; every bin one, the rest in the last; two large
        // counts; small and large counts side by side; a cell of one pixel; an empty cell.
        if (c % 6 == 0) cell[c % kLbpPackedBins] = kLbpMaxCount;
        if (c % 6 == 1) {
            for (int b = 0; b < kLbpPackedBins; ++b) cell[b] = 1;
            cell[kLbpPackedBins - 1] = kLbpMaxCount - (kLbpPackedBins - 1);
        }
        if (c % 6 == 2) cell[0] = 128, cell[57] = 127;
        if (c % 6 == 3)
            for (int b = 0; b < kLbpPackedBins; b += 3) cell[b] = static_cast<std::uint8_t>(b % 23);
        if (c % 6 == 4) cell[c % kLbpPackedBins] = 1;
    }
    ASSERT_TRUE(LbpPackedFits(packed, probe.size()));

    LbpFeatures expected(probe.size(), 0.0f);
    for (std::size_t at = 0; at < probe.size(); at += kLbpPackedBins) {
        int count = 0;
        for (int b = 0; b < kLbpPackedBins; ++b) count += packed[1 + at + b];
        for (int b = 0; b < kLbpPackedBins && count > 0; ++b)
            expected[at + b] = static_cast<float>(std::sqrt(1.0 * packed[1 + at + b] / count));
    }
    EXPECT_EQ(UnpackedLbpFeatures(packed), expected);
    for (const int trim : {0, 10}) {
        const LbpSettings settings{.trim = trim};
        double distance = 0;
        LbpMatcher::FaceDistances(LbpPerson{{packed}}, probe, {&distance, 1}, settings);
        EXPECT_EQ(distance, LbpMatcher::FeatureDistance(expected, probe, settings)) << trim;
    }

    // One pixel more than a cell may hold is no packed vector.
    packed[1] = kLbpMaxCount, packed[2] = 1;
    EXPECT_FALSE(LbpPackedFits(packed, probe.size()));
}

}  // namespace
