#include "face/EigenAnalysis.h"

#include <algorithm>
#include <cmath>

#include <opencv2/core.hpp>

namespace {

// Eigenvalues this far below the largest belong to directions the faces do not span; their
// vectors are rounding noise.
constexpr double kRankTolerance = 1e-9;

// Subtracts from v (one row, double) its parts along the given unit rows.
void RemoveComponents(cv::Mat& v, const std::vector<cv::Mat>& units) {
    for (const cv::Mat& u : units) v -= v.dot(u) * u;
}

// A unit row orthogonal to the given ones, built from the first standard basis vector that
// leaves enough of itself behind.
cv::Mat CompleteBasis(const std::vector<cv::Mat>& units, int length) {
    for (int k = 0; k < length; ++k) {
        cv::Mat v = cv::Mat::zeros(1, length, CV_64F);
        v.at<double>(k) = 1.0;
        RemoveComponents(v, units);
        RemoveComponents(v, units);  // a second pass removes what rounding left
        const double norm = cv::norm(v);
        if (norm > 0.5) return v / norm;
    }
    CV_Error(cv::Error::StsInternal, "no direction left to complete the eigen basis");
}

}  // namespace

EigenSpace CalcEigenSpace(std::span<const cv::Mat> faces, int eigenCount) {
    const int count = static_cast<int>(faces.size());
    CV_Assert(count >= 2 && eigenCount >= 1 && eigenCount < count);
    const cv::Size size = faces[0].size();
    const int length = static_cast<int>(size.area());

    // One face per row, in double so that the small Gram matrix keeps its precision.
    cv::Mat data(count, length, CV_64F);
    for (int i = 0; i < count; ++i) {
        CV_Assert(faces[i].type() == CV_8UC1 && faces[i].size() == size);
        faces[i].reshape(1, 1).convertTo(data.row(i), CV_64F);
    }
    cv::Mat mean;
    cv::reduce(data, mean, 0, cv::REDUCE_AVG, CV_64F);
    cv::Mat centred = data - cv::repeat(mean, count, 1);

    // The eigenvectors of centred * centred^T (count x count) give those of the large covariance
    // centred^T * centred through v -> centred^T * v, with the same eigenvalues.
    cv::Mat gram = centred * centred.t();
    cv::Mat values, vectors;
    cv::eigen(gram, values, vectors);  // decreasing eigenvalues, one eigenvector per row

    EigenSpace space;
    mean.reshape(1, size.height).convertTo(space.average, CV_32F);
    std::vector<cv::Mat> units;
    const double largest = values.at<double>(0);
    for (int j = 0; j < eigenCount; ++j) {
        const double value = values.at<double>(j);
        cv::Mat unit;
        if (value > kRankTolerance * largest && value > 0) {
            unit = vectors.row(j) * centred;
            RemoveComponents(unit, units);
            unit /= cv::norm(unit);
        } else {
            unit = CompleteBasis(units, length);
        }
        units.push_back(unit);
        cv::Mat eigenFace;
        unit.reshape(1, size.height).convertTo(eigenFace, CV_32F);
        space.eigenFaces.push_back(eigenFace);
        space.eigenValues.push_back(value > kRankTolerance * largest ? static_cast<float>(value)
                                                                     : 0.0f);
    }
    return space;
}

bool TooMuchAlike(const EigenSpace& space) {
    return std::find(space.eigenValues.begin(), space.eigenValues.end(), 0.0f) !=
           space.eigenValues.end();
}

double RecognisableSpread(const EigenSpace& space, int faceCount) {
    // An eigenvalue is the sum of the faces' squared coefficients on its eigenface.
    const double pixels = static_cast<double>(space.average.total());
    double inverseSquares = 0.0;
    for (const float value : space.eigenValues) {
        if (value <= 0.0f) return 0.0;
        inverseSquares += faceCount * pixels / value;
    }
    return 1.0 / std::sqrt(inverseSquares);
}

std::vector<float> EigenDecomposite(const cv::Mat& face, const EigenSpace& space) {
    CV_Assert(face.type() == CV_8UC1 && face.size() == space.average.size());
    cv::Mat centred;
    face.convertTo(centred, CV_32F);
    centred -= space.average;
    std::vector<float> coeffs;
    coeffs.reserve(space.eigenFaces.size());
    for (const cv::Mat& eigenFace : space.eigenFaces)
        coeffs.push_back(static_cast<float>(centred.dot(eigenFace)));
    return coeffs;
}

CoeffTable DecomposeFaces(std::span<const cv::Mat> faces, const EigenSpace& space) {
    CV_Assert(faces.size() == kCoeffRows && space.eigenFaces.size() == kCoeffColumns);
    CoeffTable table{};
    for (int f = 0; f < kCoeffRows; ++f) {
        const std::vector<float> coeffs = EigenDecomposite(faces[f], space);
        std::copy(coeffs.begin(), coeffs.end(), table[f].begin());
    }
    return table;
}
