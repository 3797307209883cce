#include "recognition/LbpMatcher.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

#include <immintrin.h>

#include <opencv2/imgproc.hpp>

#include "recognition/EvenLight.h"
#include "recognition/LbpPacking.h"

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

// A neighbour's taps as offsets from the centre in a face whose rows are `step` bytes apart.
struct RunTap {
    int at = 0;     // the top-left source pixel
    int right = 0;  // from there to the top-right one: 1, or 0 where that weight is 0
    int below = 0;  // from there to the bottom-left one: step, or 0 where that weight is 0
    std::array<int, 4> weights{};
};
using RunTaps = std::array<RunTap, kNeighbours>;

RunTaps Taps(int radius, int step) {
    RunTaps taps;
    for (int n = 0; n < kNeighbours; ++n) {
        const double angle = 2.0 * CV_PI * n / kNeighbours;
        const NeighbourTap tap = Tap(-radius * std::cos(angle), radius * std::sin(angle));
        const auto [w0, w1, w2, w3] = tap.weights;
        // A zero weight's pixel may lie outside the face: it is never read.
        taps[n] = {tap.dy * step + tap.dx, w1 != 0 || w3 != 0 ? 1 : 0,
                   w2 != 0 || w3 != 0 ? step : 0, tap.weights};
    }
    return taps;
}

// The codes of the pixels from `from` to `length` of the run that starts at `centre`, one
// neighbour after another.
void PlainCodes(const unsigned char* centre, int from, int length, const RunTaps& taps,
                unsigned char* code) {
    std::fill(code + from, code + length, 0);
    for (int n = 0; n < kNeighbours; ++n) {
        const auto [w0, w1, w2, w3] = taps[n].weights;
        const auto bit = static_cast<unsigned char>(1 << n);
        const unsigned char* top = centre + taps[n].at;
        const unsigned char* bottom = top + taps[n].below;
        const int right = taps[n].right;
        if (w0 == kWeightScale) {
            // A neighbour on the pixel grid is read as it is.
            for (int i = from; i < length; ++i) code[i] |= top[i] >= centre[i] ? bit : 0;
            continue;
        }
        for (int i = from; i < length; ++i) {
            const int value =
                top[i] * w0 + top[i + right] * w1 + bottom[i] * w2 + bottom[i + right] * w3;
            // The neighbour counts as not darker within a tolerance of 0.001 grey levels,
            // which in whole 1/1024ths is one unit.
            const bool set = value >= centre[i] * kWeightScale - 1;
            code[i] |= set ? bit : 0;  // stored either way, so the loop is vectorised
        }
    }
}

// 16 pixels from p on, in 16-bit lanes.
__attribute__((target("avx2"))) __m256i Pixels(const unsigned char* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// A neighbour's bit is set where its value >= centre * 1024 - 1, that is > this.
__attribute__((target("avx2"))) __m256i CodeThreshold(__m256i centres) {
    return _mm256_sub_epi32(_mm256_slli_epi32(centres, 10), _mm256_set1_epi32(2));
}

// The same codes 16 pixels at a time, all neighbours at once, in 16-bit lanes: a pixel's two
// taps on one row are neighbours in memory, so one multiply-add of 16-bit pixels and weights sums
// them into 32 bits for every other pixel, and the same from one pixel on for the others. It
// reads one pixel past the plain codes' taps, so it stops 17 pixels before the run's end and
// returns where it stopped.
__attribute__((target("avx2"))) int Avx2Codes(const unsigned char* centre, int length,
                                              const RunTaps& taps, unsigned char* code) {
    // 16-bit weight pairs: (top-left, top-right) and (bottom-left, bottom-right).
    __m256i topWeights[kNeighbours], bottomWeights[kNeighbours];
    for (int n = 0; n < kNeighbours; ++n) {
        const auto [w0, w1, w2, w3] = taps[n].weights;
        topWeights[n] = _mm256_set1_epi32(w1 << 16 | w0);
        bottomWeights[n] = _mm256_set1_epi32(w3 << 16 | w2);
    }
    int i = 0;
    for (; i + 17 <= length; i += 16) {
        const __m256i centres = Pixels(centre + i);
        const __m256i belowCentres = _mm256_sub_epi16(centres, _mm256_set1_epi16(1));
        const __m256i evenThreshold =
            CodeThreshold(_mm256_and_si256(centres, _mm256_set1_epi32(0xFFFF)));
        const __m256i oddThreshold = CodeThreshold(_mm256_srli_epi32(centres, 16));
        // The last neighbour's bit first: each next one doubles the bits and adds its own (a set
        // lane is -1).
        __m256i bits = _mm256_setzero_si256();
#pragma GCC unroll 8
        for (int n = kNeighbours - 1; n >= 0; --n) {
            const unsigned char* top = centre + i + taps[n].at;
            __m256i set;
            if (taps[n].weights[0] == kWeightScale) {
                set = _mm256_cmpgt_epi16(Pixels(top), belowCentres);
            } else {
                const unsigned char* bottom = top + taps[n].below;
                const __m256i even =
                    _mm256_add_epi32(_mm256_madd_epi16(Pixels(top), topWeights[n]),
                                     _mm256_madd_epi16(Pixels(bottom), bottomWeights[n]));
                const __m256i odd =
                    _mm256_add_epi32(_mm256_madd_epi16(Pixels(top + 1), topWeights[n]),
                                     _mm256_madd_epi16(Pixels(bottom + 1), bottomWeights[n]));
                // An even pixel's 16-bit lane is the low half of its 32-bit one, an odd pixel's
                // the high half.
                set = _mm256_blend_epi16(_mm256_cmpgt_epi32(even, evenThreshold),
                                         _mm256_cmpgt_epi32(odd, oddThreshold), 0xAA);
            }
            bits = _mm256_sub_epi16(_mm256_add_epi16(bits, bits), set);
        }
        const __m128i bytes =
            _mm_packus_epi16(_mm256_castsi256_si128(bits), _mm256_extracti128_si256(bits, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(code + i), bytes);
    }
    return i;
}

// The codes of every pixel at least `radius` from the face's edge, in a view of rows as far apart
// as the face's. They are computed as one run from the first centre to the last, the pixels
// beyond a row's end included (their codes are not in the view), so that the loops run long.
cv::Mat PatternRows(const cv::Mat& face, int radius) {
    CV_Assert(face.type() == CV_8UC1 && face.cols > 2 * radius && face.rows > 2 * radius);
    const cv::Size size(face.cols - 2 * radius, face.rows - 2 * radius);
    const int step = static_cast<int>(face.step[0]);
    const RunTaps taps = Taps(radius, step);
    cv::Mat rows(size.height, step, CV_8U);
    const int length = (size.height - 1) * step + size.width;
    const unsigned char* centre = face.ptr<unsigned char>(radius) + radius;
    static const bool avx2 = __builtin_cpu_supports("avx2");
    const int done = avx2 ? Avx2Codes(centre, length, taps, rows.data) : 0;
    PlainCodes(centre, done, length, taps, rows.data);
    return rows(cv::Rect(0, 0, size.width, size.height));
}

// sqrt(n / count) for a bin of n of a cell's count pixels, as the cell's histogram keeps it.
float Root(double weight, int n, int count) {
    return static_cast<float>(std::sqrt(weight * n / count));
}

// The same for a weight of 1, looked up: for every n of every count up to that of a cell of 16 x
// 16 pixels, computed once.
const float* UnitRoots(int count) {
    constexpr int kMaxCount = 16 * 16;
    static const std::vector<float> roots = [] {
        std::vector<float> all;
        for (int c = 0; c <= kMaxCount; ++c)
            for (int n = 0; n <= c; ++n) all.push_back(Root(1.0, n, c));
        return all;
    }();
    return count <= kMaxCount ? roots.data() + count * (count + 1) / 2 : nullptr;
}

// One histogram per cell of the grid, each normalised to sum 1 and square-rooted, weighted.
void Histograms(const cv::Mat& codes, const LbpSettings& settings, int slot, int slots,
                LbpFeatures& features) {
    const int grid = settings.grid;
    // Neighbouring pixels are counted apart, so that a run of one pattern does not wait on its
    // own counts.
    std::array<std::array<int, kBins>, 4> parts{};
    for (int cy = 0; cy < grid; ++cy) {
        for (int cx = 0; cx < grid; ++cx) {
            auto span = [&](int c, int size) {
                if (!settings.overlap) return std::pair(c * size / grid, (c + 1) * size / grid);
                return std::pair(c * size / (grid + 1), (c + 2) * size / (grid + 1));
            };
            const auto [y0, y1] = span(cy, codes.rows);
            const auto [x0, x1] = span(cx, codes.cols);
            for (int y = y0; y < y1; ++y) {
                const unsigned char* row = codes.ptr<unsigned char>(y);
                int x = x0;
                for (; x + 3 < x1; x += 4)
                    for (int k = 0; k < 4; ++k) ++parts[k][kUniformBins[row[x + k]]];
                for (; x < x1; ++x) ++parts[0][kUniformBins[row[x]]];
            }
            std::array<int, kBins> counts;
            for (int b = 0; b < kBins; ++b) {
                counts[b] = parts[0][b] + parts[1][b] + parts[2][b] + parts[3][b];
                parts[0][b] = parts[1][b] = parts[2][b] = parts[3][b] = 0;
            }
            const bool inner = cx > 0 && cy > 0 && cx < grid - 1 && cy < grid - 1;
            const double weight = inner ? settings.centre : 1.0;
            const int count = (y1 - y0) * (x1 - x0);
            const float* roots = weight == 1.0 ? UnitRoots(count) : nullptr;
            float* cell = features.data() + ((cy * grid + cx) * slots + slot) * kBins;
            for (int b = 0; b < kBins; ++b)
                cell[b] = roots ? roots[counts[b]] : Root(weight, counts[b], count);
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
double FeatureDistance(const float* face, const LbpFeatures& probe, const LbpSettings& settings) {
    const int slots = Slots(settings);
    const int cells = static_cast<int>(probe.size()) / (kBins * slots);
    CV_Assert(cells <= kMaxCells && settings.trim < cells);
    std::array<float, kMaxCells> sums;
    for (int c = 0; c < cells; ++c) {
        sums[c] = 0.0f;
        for (int s = 0; s < slots; ++s) {
            const size_t at = static_cast<size_t>(c * slots + s) * kBins;
            sums[c] += CellSum(face + at, probe.data() + at);
        }
    }
    std::nth_element(sums.begin(), sums.begin() + cells - settings.trim, sums.begin() + cells);
    double sum = 0;
    for (int c = 0; c < cells - settings.trim; ++c) sum += sums[c];
    return std::sqrt(sum);
}

// The same for a packed face, its floats made again for this distance in a buffer of the
// thread's that stays in the processor's cache: the very sums of the unpacked face.
double PackedDistance(std::span<const std::uint8_t> face, const LbpFeatures& probe,
                      const LbpSettings& settings) {
    CV_Assert(LbpPackedValues(face) == probe.size());
    thread_local LbpFeatures values;
    values.resize(probe.size());
    UnpackLbpValues(face, values.data());
    return FeatureDistance(values.data(), probe, settings);
}

}  // namespace

cv::Mat LbpMatcher::Patterns(const cv::Mat& face, int radius) {
    return PatternRows(face, radius).clone();
}

LbpFeatures LbpMatcher::Features(const cv::Mat& original, const LbpSettings& settings) {
    CV_Assert(original.type() == CV_8UC1);
    const cv::Mat face = settings.photometric ? EvenLight(original) : original;
    const cv::Mat inner = face(cv::Rect(settings.rim, settings.rim, face.cols - 2 * settings.rim,
                                        face.rows - 2 * settings.rim));
    const int slots = Slots(settings);
    LbpFeatures features(static_cast<size_t>(settings.grid) * settings.grid * kBins * slots, 0.0f);
    Histograms(PatternRows(inner, settings.radius), settings, 0, slots, features);
    if (slots == 2) {
        // Both rings describe the same cells: the second ring's codes cover a smaller area, so
        // they are widened to the first's.
        const int cut = settings.secondRadius - settings.radius;
        cv::Mat codes;
        cv::copyMakeBorder(PatternRows(inner, settings.secondRadius), codes, cut, cut, cut, cut,
                           cv::BORDER_REPLICATE | cv::BORDER_ISOLATED);
        Histograms(codes, settings, 1, slots, features);
    }
    return features;
}

double LbpMatcher::FeatureDistance(const LbpFeatures& face, const LbpFeatures& probe,
                                   const LbpSettings& settings) {
    CV_Assert(face.size() == probe.size());
    return ::FeatureDistance(face.data(), probe, settings);
}

LbpPerson LbpMatcher::Person(std::span<const cv::Mat> faces, const LbpSettings& settings) {
    LbpPerson person;
    for (const cv::Mat& face : faces)
        person.faces.push_back(PackLbpFeatures(Features(face, settings)));
    return person;
}

void LbpMatcher::FaceDistances(const LbpPerson& person, const LbpFeatures& probe,
                               std::span<double> out, const LbpSettings& settings) {
    CV_Assert(out.size() == person.faces.size());
    for (std::size_t f = 0; f < out.size(); ++f)
        out[f] = PackedDistance(person.faces[f], probe, settings);
}

double LbpMatcher::Distance(const LbpPerson& person, const LbpFeatures& probe,
                            const LbpSettings& settings) {
    double nearest = std::numeric_limits<double>::infinity();
    for (const std::vector<std::uint8_t>& face : person.faces)
        nearest = std::min(nearest, PackedDistance(face, probe, settings));
    return nearest;
}

LbpProbe LbpMatcher::Probe(const cv::Mat& testFace, const LbpSettings& settings) {
    LbpProbe probe{Features(testFace, settings), {}};
    if (settings.turn == 0) return probe;
    const cv::Point2f centre(static_cast<float>(testFace.cols - 1) / 2,
                             static_cast<float>(testFace.rows - 1) / 2);
    for (const double angle : {settings.turn, -settings.turn}) {
        cv::Mat turned;
        cv::warpAffine(testFace, turned, cv::getRotationMatrix2D(centre, angle, 1.0),
                       testFace.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        probe.turned.push_back(Features(turned, settings));
    }
    return probe;
}

double LbpMatcher::TurnedDistance(const LbpPerson& person, const LbpProbe& probe,
                                  const LbpSettings& settings) {
    double nearest = std::numeric_limits<double>::infinity();
    for (const LbpFeatures& turned : probe.turned)
        nearest = std::min(nearest, Distance(person, turned, settings));
    return nearest;
}
