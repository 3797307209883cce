/*
 * Checks how float images become 8-bit ones: the value is truncated toward zero and only its low
 * eight bits are kept, with no clamping to 0..255. One group of cases runs the same number through
 * WrapToByte, RenderEigenFace8 and RenderAverage8, which must agree; the other feeds raw eigenface
 * values whose product with the factor 10000 is sensitive to rounding.
 */
#include "face/EigenRendering.h"

#include <gtest/gtest.h>

namespace {

struct RenderCase {
    const char* name;
    float product;  // the eigenface value times 10000
    int pixel;
};

// Names the case in test listings.
void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.name; }

class EigenRenderingTest : public testing::TestWithParam<RenderCase> {};

TEST_P(EigenRenderingTest, TruncatesAndWrapsToTheLowEightBits) {
    const RenderCase& c = GetParam();
    // For example 300.7 truncates to 300 and wraps to 300 - 256 = 44, while -257.3 truncates to
    // -257 and wraps to -257 + 512 = 255.
    EXPECT_EQ(WrapToByte(c.product), c.pixel);

    // The same through a whole eigenface and through the average.
    const cv::Mat eigenFace(100, 100, CV_32FC1, cv::Scalar(c.product / kEigenRenderFactor));
    const cv::Mat eigen8 = RenderEigenFace8(eigenFace);
    ASSERT_EQ(eigen8.type(), CV_8UC1);
    ASSERT_EQ(eigen8.size(), eigenFace.size());
    EXPECT_EQ(eigen8.at<uchar>(37, 81), c.pixel);
    // The average is rendered without the factor, so it is given the product itself.
    EXPECT_EQ(RenderAverage8(cv::Mat(3, 4, CV_32FC1, cv::Scalar(c.product))).at<uchar>(2, 3),
              c.pixel);
}

INSTANTIATE_TEST_SUITE_P(
    Products, EigenRenderingTest,
    testing::Values(RenderCase{"Positive", 123.4f, 123}, RenderCase{"SmallNegative", -0.9f, 0},
                    RenderCase{"MinusOneWraps", -1.5f, 255}, RenderCase{"Over255Wraps", 300.7f, 44},
                    RenderCase{"Zero", 0.0f, 0}, RenderCase{"JustBelow256", 255.99f, 255},
                    RenderCase{"LargeNegative", -257.3f, 255}),
    [](const auto& info) { return std::string(info.param.name); });

struct EigenValueCase {
    const char* name;
    float value;  // an eigenface pixel
    int pixel;
};

void PrintTo(const EigenValueCase& c, std::ostream* os) { *os << c.name; }

class EigenValueRenderingTest : public testing::TestWithParam<EigenValueCase> {};

TEST_P(EigenValueRenderingTest, MultipliesExactlyBeforeTruncating) {
    const EigenValueCase& c = GetParam();
    const cv::Mat eigenFace(2, 2, CV_32FC1, cv::Scalar(c.value));
    // For 0.03f the exact product is just under 300, giving 299 - 256 = 43. A float multiplication
    // would round it to 300 and give 44. Likewise -0.0625 gives -625 + 768 = 143.
    EXPECT_EQ(RenderEigenFace8(eigenFace).at<uchar>(1, 1), c.pixel) << c.value;
}

INSTANTIATE_TEST_SUITE_P(Values, EigenValueRenderingTest,
                         testing::Values(EigenValueCase{"Sixteenth", 0.0625f,
                                                        113},  // 625 wraps to 113
                                         EigenValueCase{"MinusSixteenth", -0.0625f, 143},
                                         // 0.03f is slightly below 0.03: 299.99..., not 300.
                                         EigenValueCase{"JustBelowAnInteger", 0.03f, 43}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
