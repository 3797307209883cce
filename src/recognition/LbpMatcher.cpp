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

// A neighbour on the circle, read by bilinear interpolation with the weights of OpenCV's
// warpAffine (fractions in steps of 1/32, rounded as it rounds them), so that the patterns are
// those of shifting the whole face by warpAffine, at a fraction of its cost. The weights are kept
// in units of 1/1024, in which warpAffine's float weights and so its interpolated values of 8-bit
// pixels are whole numbers.
struct NeighbourTap {
    int dx = 0, dy = 0;            // the top-left source pixel, relative to the centre
    std::array<int, 4> weights{};  // top-left, top-right, bottom-left, bottom-right; sum 1024
};

constexpr int kTableSize = 32;
constexpr int kWeightScale = kTableSize * kTableSize;

NeighbourTap Tap(double offsetX, double offsetY) {
    constexpr int kFixedScale = 1024;
    auto fixed = [](double offset) {
        return (static_cast<int>(std::lround(offset * kFixedScale)) +
                kFixedScale / kTableSize / 2) >>
               5;
    };
    const int x = fixed(offsetX), y = fixed(offsetY);
    const int fx = x & (kTableSize - 1), fy = y & (kTableSize - 1);
    NeighbourTap tap;
    tap.dx = x >> 5;
    tap.dy = y >> 5;
    tap.weights = {(kTableSize - fy) * (kTableSize - fx), (kTableSize - fy) * fx,
                   fy * (kTableSize - fx), fy * fx};
    return tap;
}

}  // namespace

// Vectorised for AVX2 where the processor has it, as the face dots are.
__attribute__((target_clones("avx2", "default"))) cv::Mat LbpMatcher::Patterns(const cv::Mat& face,
                                                                               int radius) {
    const cv::Size size(face.cols - 2 * radius, face.rows - 2 * radius);
    cv::Mat codes = cv::Mat::zeros(size, CV_8U);
    for (int n = 0; n < kNeighbours; ++n) {
        const double angle = 2.0 * CV_PI * n / kNeighbours;
        const NeighbourTap tap = Tap(-radius * std::cos(angle), radius * std::sin(angle));
        const auto [w0, w1, w2, w3] = tap.weights;
        const auto bit = static_cast<unsigned char>(1 << n);
        for (int y = 0; y < size.height; ++y) {
            const unsigned char* centre = face.ptr<unsigned char>(y + radius) + radius;
            // A zero weight's pixel may lie outside the face: it is never read.
            const unsigned char* top =
                face.ptr<unsigned char>(y + radius + tap.dy) + radius + tap.dx;
            const unsigned char* bottom = w2 != 0 || w3 != 0 ? top + face.step[0] : top;
            const int right = w1 != 0 || w3 != 0 ? 1 : 0;
            unsigned char* code = codes.ptr<unsigned char>(y);
            if (w0 == kWeightScale) {
                // A neighbour on the pixel grid is read as it is.
                for (int x = 0; x < size.width; ++x) code[x] |= top[x] >= centre[x] ? bit : 0;
                continue;
            }
            for (int x = 0; x < size.width; ++x) {
                const int value =
                    top[x] * w0 + top[x + right] * w1 + bottom[x] * w2 + bottom[x + right] * w3;
                // The neighbour counts as not darker within a tolerance of 0.001 grey levels,
                // which in whole 1/1024ths is one unit.
                const bool set = value >= centre[x] * kWeightScale - 1;
                code[x] |= set ? bit : 0;  // stored either way, so the loop is vectorised
            }
        }
    }
    return codes;
}

namespace {

// One histogram per cell of the grid, each normalised to sum 1 and square-rooted, weighted.
void Histograms(const cv::Mat& codes, const LbpSettings& settings, int slot, int slots,
                LbpFeatures& features) {
    const int grid = settings.grid;
    for (int cy = 0; cy < grid; ++cy) {
        for (int cx = 0; cx < grid; ++cx) {
            auto span = [&](int c, int size) {
                if (!settings.overlap) return std::pair(c * size / grid, (c + 1) * size / grid);
                return std::pair(c * size / (grid + 1), (c + 2) * size / (grid + 1));
            };
            const auto [y0, y1] = span(cy, codes.rows);
            const auto [x0, x1] = span(cx, codes.cols);
            float* cell = features.data() + ((cy * grid + cx) * slots + slot) * kBins;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    cell[kUniformBins[codes.at<unsigned char>(y, x)]] += 1;
            const bool inner = cx > 0 && cy > 0 && cx < grid - 1 && cy < grid - 1;
            const double weight = inner ? settings.centre : 1.0;
            const float count = static_cast<float>((y1 - y0) * (x1 - x0));
            for (int b = 0; b < kBins; ++b)
                cell[b] = static_cast<float>(std::sqrt(weight * cell[b] / count));
        }
    }
}

int Slots(const LbpSettings& settings) { return settings.secondRadius > 0 ? 2 : 1; }

constexpr int kMaxCells = 100;

// One cell's squared distance: a loop of known length, which the compiler vectorises.
float CellSum(const float* a, const float* b) {
    float sum = 0.0f;
    for (int i = 0; i < kBins; ++i) {
        const float d = a[i] - b[i];
        sum += d * d;
    }
    return sum;
}

// The distance over every cell but the `trim` that differ most.
double FaceDistance(const LbpFeatures& face, const LbpFeatures& probe,
                    const LbpSettings& settings) {
    CV_Assert(face.size() == probe.size());
    const int slots = Slots(settings);
    const int cells = static_cast<int>(probe.size()) / (kBins * slots);
    CV_Assert(cells <= kMaxCells && settings.trim < cells);
    std::array<float, kMaxCells> sums;
    for (int c = 0; c < cells; ++c) {
        sums[c] = 0.0f;
        for (int s = 0; s < slots; ++s) {
            const size_t at = static_cast<size_t>(c * slots + s) * kBins;
            sums[c] += CellSum(face.data() + at, probe.data() + at);
        }
    }
    std::nth_element(sums.begin(), sums.begin() + cells - settings.trim, sums.begin() + cells);
    double sum = 0;
    for (int c = 0; c < cells - settings.trim; ++c) sum += sums[c];
    return std::sqrt(sum);
}

}  // namespace

LbpFeatures LbpMatcher::Features(const cv::Mat& face, const LbpSettings& settings) {
    CV_Assert(face.type() == CV_8UC1);
    const cv::Mat inner = face(cv::Rect(settings.rim, settings.rim, face.cols - 2 * settings.rim,
                                        face.rows - 2 * settings.rim));
    const int slots = Slots(settings);
    LbpFeatures features(static_cast<size_t>(settings.grid) * settings.grid * kBins * slots, 0.0f);
    Histograms(Patterns(inner, settings.radius), settings, 0, slots, features);
    if (slots == 2) {
        // Both rings describe the same cells: the second ring's codes cover a smaller area, so
        // they are widened to the first's.
        const int cut = settings.secondRadius - settings.radius;
        cv::Mat codes = Patterns(inner, settings.secondRadius);
        cv::copyMakeBorder(codes, codes, cut, cut, cut, cut, cv::BORDER_REPLICATE);
        Histograms(codes, settings, 1, slots, features);
    }
    return features;
}

LbpPerson LbpMatcher::Person(std::span<const cv::Mat> faces, const LbpSettings& settings) {
    LbpPerson person;
    for (const cv::Mat& face : faces) person.faces.push_back(Features(face, settings));
    return person;
}

double LbpMatcher::Distance(const LbpPerson& person, const LbpFeatures& probe,
                            const LbpSettings& settings) {
    double nearest = std::numeric_limits<double>::infinity();
    for (const LbpFeatures& face : person.faces)
        nearest = std::min(nearest, FaceDistance(face, probe, settings));
    return nearest;
}

double LbpMatcher::Threshold(std::size_t persons) {
    // Chosen on generated galleries of 10, 100 and 1,000 persons with strangers as impostors.
    constexpr double kAtThousand = 0.898, kPerTenfold = 0.007;
    return kAtThousand -
           kPerTenfold *
               std::log10(static_cast<double>(std::max<std::size_t>(persons, 1)) / 1000.0);
}

std::vector<double> LbpMatcher::RelativeScores(const std::vector<double>& distances) {
    const size_t n = distances.size();
    if (n == 0) return {};
    if (n == 1) return {distances[0] / kReferenceDistance};
    // With one person left out, the others' median is the j-th smallest of them: the j-th
    // smallest of all when the one left out lies above it, the (j+1)-th otherwise. Their mean
    // and spread follow from the sums over everybody.
    std::vector<double> sorted = distances;
    const size_t j = (n - 1) / 2;
    std::nth_element(sorted.begin(), sorted.begin() + j, sorted.end());
    const double atJ = sorted[j];
    const double afterJ = *std::min_element(sorted.begin() + j + 1, sorted.end());
    double sum = 0, squares = 0;
    for (const double d : distances) {
        sum += d;
        squares += d * d;
    }
    const double others = static_cast<double>(n - 1);
    std::vector<double> scores;
    scores.reserve(n);
    for (const double d : distances) {
        const double median = d <= atJ ? afterJ : atJ;
        const double mean = (sum - d) / others;
        const double spread = std::sqrt(std::max(0.0, (squares - d * d) / others - mean * mean));
        // A few persons far off widen the spread; they must not make everybody near.
        const double reference = std::max(median - spread / 2, median / 2);
        // Everybody at distance 0 is as ambiguous as any other tie.
        scores.push_back(reference > 0 ? d / reference : (d == 0 ? 1.0 : kReferenceDistance));
    }
    return scores;
}
