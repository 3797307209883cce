/*
 * Checks the average, eigenfaces and eigenvalues that CalcEigenSpace computes from six synthetic
 * faces, and the coefficients EigenDecomposite derives from them. RandomFaces builds the input
 * from a fixed seed, and ExpectOrthonormal compares the eigenfaces pairwise, for varied and for
 * degenerate sets alike. Expected values are rebuilt from the definitions with plain OpenCV
 * arithmetic, so the tests do not depend on how the eigenproblem is solved. Sets with repeated
 * faces must still give five unit eigenfaces, with eigenvalues of exactly zero where the faces
 * span no further direction.
 */
#include "face/EigenAnalysis.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

namespace {

// Six different 100 x 100 faces with some shared structure, reproducible.
std::vector<cv::Mat> RandomFaces(int count, std::uint64_t seed) {
    cv::RNG rng(seed);
    cv::Mat base(100, 100, CV_8UC1);
    rng.fill(base, cv::RNG::UNIFORM, 60, 200);
    std::vector<cv::Mat> faces;
    for (int i = 0; i < count; ++i) {
        // Signed 16-bit, because the noise is centred on zero and about half of it is negative; an
        // unsigned type would lose that half.
        cv::Mat noise(100, 100, CV_16SC1);
        rng.fill(noise, cv::RNG::NORMAL, 0, 25);
        cv::Mat wide, face;
        base.convertTo(wide, CV_16SC1);
        // Converting back to 8 bits saturates: a sum of 270 becomes 255 and one of -5 becomes 0,
        // with no wrap-around.
        cv::Mat(wide + noise).convertTo(face, CV_8UC1);
        faces.push_back(face);
    }
    return faces;
}

// A dot product of 1 on the diagonal means unit length, and 0 elsewhere means perpendicular. A
// failing ASSERT here leaves only this helper, so the calling test carries on.
void ExpectOrthonormal(const EigenSpace& space) {
    for (std::size_t a = 0; a < space.eigenFaces.size(); ++a) {
        ASSERT_EQ(space.eigenFaces[a].type(), CV_32FC1);
        ASSERT_EQ(space.eigenFaces[a].size(), cv::Size(100, 100));
        for (std::size_t b = 0; b < space.eigenFaces.size(); ++b)
            EXPECT_NEAR(space.eigenFaces[a].dot(space.eigenFaces[b]), a == b ? 1.0 : 0.0, 1e-4)
                << a << "," << b;
    }
}

TEST(EigenAnalysisTest, AverageIsTheMeanAndEigenfacesAreOrthonormalByDecreasingValue) {
    const std::vector<cv::Mat> faces = RandomFaces(6, 7);
    const EigenSpace space = CalcEigenSpace(faces, 5);
    ASSERT_EQ(space.eigenFaces.size(), 5u);
    ASSERT_EQ(space.eigenValues.size(), 5u);

    cv::Mat sum = cv::Mat::zeros(100, 100, CV_64F);
    for (const cv::Mat& f : faces) sum += cv::Mat_<double>(f);
    cv::Mat mean;
    // The factor 1/6 has to match the number of faces requested above.
    sum.convertTo(mean, CV_32F, 1.0 / 6);
    ASSERT_EQ(space.average.type(), CV_32FC1);
    EXPECT_LT(cv::norm(space.average, mean, cv::NORM_INF), 1e-3);

    ExpectOrthonormal(space);
    for (int j = 1; j < 5; ++j) EXPECT_GE(space.eigenValues[j - 1], space.eigenValues[j]);
    EXPECT_GT(space.eigenValues[4], 0.0f);
}

TEST(EigenAnalysisTest, EigenfacesSolveTheCovarianceAndDecompositeReconstructs) {
    const std::vector<cv::Mat> faces = RandomFaces(6, 11);
    const EigenSpace space = CalcEigenSpace(faces, 5);
    for (std::size_t j = 0; j < 5; ++j) {
        // Covariance times eigenface, sum_i (f_i - mean) <f_i - mean, e>, equals value * e.
        cv::Mat product = cv::Mat::zeros(100, 100, CV_32F);
        // Applies the matrix one face at a time, which avoids forming the 10000 x 10000
        // covariance. The sum is not divided by six, so the eigenvalues are expected on that same
        // undivided scale.
        for (const cv::Mat& face : faces) {
            cv::Mat centred;
            face.convertTo(centred, CV_32F);
            centred -= space.average;
            product += centred * static_cast<float>(centred.dot(space.eigenFaces[j]));
        }
        // The tolerance grows with the eigenvalue, so large and small directions are held to the
        // same relative accuracy.
        EXPECT_LT(cv::norm(product, space.eigenFaces[j] * space.eigenValues[j]),
                  1e-3 * space.eigenValues[j])
            << j;
    }
    // Six faces span five directions around their mean: the decomposition loses nothing.
    for (const cv::Mat& face : faces) {
        const std::vector<float> coeffs = EigenDecomposite(face, space);
        cv::Mat rebuilt = space.average.clone();
        // Adding back the weighted eigenfaces undoes the projection only because they are
        // orthonormal.
        for (std::size_t j = 0; j < 5; ++j) rebuilt += space.eigenFaces[j] * coeffs[j];
        cv::Mat original;
        face.convertTo(original, CV_32F);
        EXPECT_LT(cv::norm(rebuilt, original, cv::NORM_INF), 0.05);
    }
}

struct DegenerateCase {
    const char* name;
    std::vector<int> picks;  // which of the distinct faces each of the six is
    // One less than the number of distinct faces, since differences from the mean sum to zero: {0,
    // 1, 2, 0, 1, 2} has three kinds and spans two.
    int spanned;             // directions the six really span
};

// Names the case in test listings.
void PrintTo(const DegenerateCase& c, std::ostream* os) { *os << c.name; }

class DegenerateSetTest : public testing::TestWithParam<DegenerateCase> {};

TEST_P(DegenerateSetTest, StillDeliversFiveOrthonormalEigenfaces) {
    const std::vector<cv::Mat> distinct = RandomFaces(6, 3);
    std::vector<cv::Mat> faces;
    for (int pick : GetParam().picks) faces.push_back(distinct[pick]);
    const EigenSpace space = CalcEigenSpace(faces, 5);
    ASSERT_EQ(space.eigenFaces.size(), 5u);
    ExpectOrthonormal(space);
    // With ThreeKinds, values 0 and 1 must be positive and values 2 to 4 exactly zero, not merely
    // small.
    for (int j = 0; j < 5; ++j) {
        if (j < GetParam().spanned)
            EXPECT_GT(space.eigenValues[j], 0.0f) << j;
        else
            EXPECT_EQ(space.eigenValues[j], 0.0f) << j;
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, DegenerateSetTest,
                         testing::Values(DegenerateCase{"OneDuplicate", {0, 1, 2, 3, 4, 0}, 4},
                                         DegenerateCase{"ThreeKinds", {0, 1, 2, 0, 1, 2}, 2},
                                         DegenerateCase{"AllIdentical", {5, 5, 5, 5, 5, 5}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EigenAnalysisTest, IdenticalFacesDecomposeToZero) {
    // The six entries are Mat headers sharing one pixel buffer.
    const std::vector<cv::Mat> faces(6, RandomFaces(1, 5)[0]);
    const EigenSpace space = CalcEigenSpace(faces, 5);
    for (float c : EigenDecomposite(faces[0], space)) EXPECT_EQ(c, 0.0f);
}

}  // namespace
