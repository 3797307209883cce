// The lbp features as the cache file packs them come back bit for bit, whatever the settings;
// those of the default settings in one byte a value.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "common/TempDir.h"
#include "recognition/LbpPacking.h"

namespace {

struct PackingCase {
    const char* name;
    LbpSettings settings;
    std::size_t bytesPerValue;  // 0: either, as each face's counts allow
};

void PrintTo(const PackingCase& c, std::ostream* os) { *os << c.name; }

class LbpPackingTest : public testing::TestWithParam<PackingCase> {};

std::vector<cv::Mat> Faces() {
    cv::Mat photo = cv::imread(TestData("grace_hopper.jpg"), cv::IMREAD_GRAYSCALE);
    std::vector<cv::Mat> faces;
    for (const int size : {100, 180, 400}) {
        cv::Mat face;
        cv::resize(photo(cv::Rect(0, 0, size, size)), face, cv::Size(100, 100));
        faces.push_back(face);
    }
    faces.push_back(cv::Mat(100, 100, CV_8UC1, cv::Scalar(128)));  // flat: few bins
    cv::Mat noise(100, 100, CV_8UC1);
    cv::randu(noise, 0, 256);
    faces.push_back(noise);
    return faces;
}

TEST_P(LbpPackingTest, UnpacksToTheSameFeatures) {
    const PackingCase& c = GetParam();
    for (const cv::Mat& face : Faces()) {
        const LbpFeatures features = LbpMatcher::Features(face, c.settings);
        const std::vector<std::uint8_t> packed = PackLbpFeatures(features);
        if (c.bytesPerValue > 0) {
            EXPECT_EQ(packed.size(), 1 + features.size() * c.bytesPerValue);
        }
        LbpFeatures unpacked;
        ASSERT_TRUE(UnpackLbpFeatures(packed, features.size(), unpacked));
        EXPECT_EQ(unpacked, features);
        EXPECT_FALSE(UnpackLbpFeatures(packed, features.size() + kLbpPackedBins, unpacked));
        EXPECT_FALSE(
            UnpackLbpFeatures({packed.data(), packed.size() - 1}, features.size(), unpacked));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, LbpPackingTest,
    testing::Values(PackingCase{"Default", {}, 1}, PackingCase{"TwoRings", {.secondRadius = 3}, 1},
                    PackingCase{"WeightedCentre", {.centre = 2.0}, sizeof(float)},
                    // Cells of 484 pixels: counts when a common factor brings them under 256.
                    PackingCase{"Overlapping", {.overlap = true}, 0}),
    [](const testing::TestParamInfo<PackingCase>& info) { return std::string(info.param.name); });

TEST(LbpPackingBytesTest, CountsOverACellsLimitAreRefused) {
    std::vector<std::uint8_t> packed(1 + kLbpPackedBins, 200);
    packed[0] = 1;
    LbpFeatures features;
    EXPECT_FALSE(UnpackLbpFeatures(packed, kLbpPackedBins, features));
    EXPECT_FALSE(UnpackLbpFeatures({}, 0, features));
}

}  // namespace
