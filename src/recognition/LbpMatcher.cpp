#include "recognition/LbpMatcher.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

#include <opencv2/imgproc.hpp>

namespace {

constexpr int kNeighbours = 8;
constexpr int kBins = 59;  // the 58 patterns with at most two 0/1 changes, and one for the rest

// Pattern -> bin: uniform patterns get bins 0..57 in increasing order, the others share 58.
constexpr std::array<unsigned char, 256> UniformBins() {
    std::array<unsigned char, 256> bins{};
    int next = 0;
    for (int p = 0; p < 256; ++p) {
        const unsigned rotated = ((p << 1) | (p >> 7)) & 0xFF;
        bins[p] = std::popcount(static_cast<unsigned>(p) ^ rotated) <= 2 ? next++ : kBins - 1;
    }
    return bins;
}
constexpr std::array<unsigned char, 256> kUniformBins = UniformBins();

// The pattern of every pixel at least `radius` from the edge; neighbours on the circle are read
// with bilinear interpolation.
cv::Mat Patterns(const cv::Mat& face, int radius) {
    cv::Mat grey;
    face.convertTo(grey, CV_32F);
    const cv::Size size(grey.cols - 2 * radius, grey.rows - 2 * radius);
    cv::Mat codes = cv::Mat::zeros(size, CV_8U);
    const cv::Mat centre = grey(cv::Rect(radius, radius, size.width, size.height));
    for (int n = 0; n < kNeighbours; ++n) {
        const double angle = 2.0 * CV_PI * n / kNeighbours;
        const double dx = radius * std::cos(angle), dy = -radius * std::sin(angle);
        const cv::Mat shift = (cv::Mat_<double>(2, 3) << 1, 0, -dx, 0, 1, -dy);
        cv::Mat neighbour;
        cv::warpAffine(grey, neighbour, shift, grey.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                       cv::BORDER_REPLICATE);
        const cv::Mat inner = neighbour(cv::Rect(radius, radius, size.width, size.height));
        // Interpolation leaves tiny differences where the neighbour equals the centre.
        const cv::Mat set = inner >= centre - 1e-3f;
        cv::Mat bit;
        set.convertTo(bit, CV_8U, 1.0 / 255.0);
        codes += bit * (1 << n);
    }
    return codes;
}

// One histogram per cell of the grid, each normalised to sum 1 and square-rooted.
LbpFeatures Histograms(const cv::Mat& codes, int grid) {
    LbpFeatures features(static_cast<size_t>(grid) * grid * kBins, 0.0f);
    for (int cy = 0; cy < grid; ++cy) {
        const int y0 = cy * codes.rows / grid, y1 = (cy + 1) * codes.rows / grid;
        for (int cx = 0; cx < grid; ++cx) {
            const int x0 = cx * codes.cols / grid, x1 = (cx + 1) * codes.cols / grid;
            float* cell = features.data() + (cy * grid + cx) * kBins;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    cell[kUniformBins[codes.at<unsigned char>(y, x)]] += 1;
            const float count = static_cast<float>((y1 - y0) * (x1 - x0));
            for (int b = 0; b < kBins; ++b) cell[b] = std::sqrt(cell[b] / count);
        }
    }
    return features;
}

}  // namespace

LbpFeatures LbpMatcher::Features(const cv::Mat& face, const LbpSettings& settings) {
    CV_Assert(face.type() == CV_8UC1);
    const cv::Mat inner = face(cv::Rect(settings.rim, settings.rim, face.cols - 2 * settings.rim,
                                        face.rows - 2 * settings.rim));
    return Histograms(Patterns(inner, settings.radius), settings.grid);
}

LbpPerson LbpMatcher::Person(std::span<const cv::Mat> faces, const LbpSettings& settings) {
    LbpPerson person;
    for (const cv::Mat& face : faces) person.faces.push_back(Features(face, settings));
    return person;
}

double LbpMatcher::Distance(const LbpPerson& person, const LbpFeatures& probe) {
    double nearest = std::numeric_limits<double>::infinity();
    for (const LbpFeatures& face : person.faces) {
        CV_Assert(face.size() == probe.size());
        float sum = 0.0f;
        for (size_t i = 0; i < probe.size(); ++i) {
            const float d = face[i] - probe[i];
            sum += d * d;
        }
        nearest = std::min(nearest, std::sqrt(static_cast<double>(sum)));
    }
    return nearest;
}

std::vector<double> LbpMatcher::RelativeScores(const std::vector<double>& distances) {
    double nearest = kReferenceDistance, second = kReferenceDistance;
    for (const double d : distances) {
        if (d < nearest) {
            second = nearest;
            nearest = d;
        } else if (d < second) {
            second = d;
        }
    }
    std::vector<double> scores;
    scores.reserve(distances.size());
    // The nearest person is measured against the second, everybody else against the nearest.
    for (const double d : distances) {
        const double reference = d == nearest ? second : nearest;
        // Two persons at distance 0 are as ambiguous as any other tie.
        scores.push_back(reference > 0 ? d / reference : (d == 0 ? 1.0 : kReferenceDistance));
    }
    return scores;
}
