#include "recognition/LbpPacking.h"

#include <cmath>
#include <cstring>

#include <immintrin.h>

namespace {

constexpr std::uint8_t kCounts = kLbpCountsForm, kFloats = kLbpFloatsForm;
constexpr int kMaxCount = kLbpMaxCount;

// sqrt(n / count), computed as LbpMatcher computes a bin of weight 1.
float Root(int n, int count) { return static_cast<float>(std::sqrt(1.0 * n / count)); }

// The counts whose roots over their sum are exactly the cell's values, if there are any.
bool CellCounts(const float* cell, std::uint8_t* counts) {
    float smallest = 0;
    for (int b = 0; b < kLbpPackedBins; ++b)
        if (cell[b] > 0 && (smallest == 0 || cell[b] < smallest)) smallest = cell[b];
    if (smallest == 0) {
        // An empty cell: every value must be 0.
        for (int b = 0; b < kLbpPackedBins; ++b)
            if (cell[b] != 0) return false;
        std::memset(counts, 0, kLbpPackedBins);
        return true;
    }
    // The smallest bin holds some m pixels of count = m / smallest^2; m is nearly always 1.
    const double share = static_cast<double>(smallest) * smallest;
    for (int m = 1; m <= kMaxCount; ++m) {
        const long count = std::lround(m / share);
        if (count > kMaxCount) return false;
        if (count < 1) continue;
        int sum = 0;
        bool exact = true;
        for (int b = 0; b < kLbpPackedBins && exact; ++b) {
            const long n = std::lround(static_cast<double>(cell[b]) * cell[b] * count);
            exact = n >= 0 && n <= count &&
                    Root(static_cast<int>(n), static_cast<int>(count)) == cell[b];
            counts[b] = static_cast<std::uint8_t>(n);
            sum += static_cast<int>(n);
        }
        if (exact && sum == count) return true;
    }
    return false;
}

// The roots of every n of every count up to kMaxCount, row count: n (row 0 is all 0, as the
// counts of an empty cell are).
const float* Roots() {
    static const std::vector<float> roots = [] {
        std::vector<float> all(static_cast<std::size_t>(kMaxCount + 1) * (kMaxCount + 1), 0.0f);
        for (int c = 1; c <= kMaxCount; ++c)
            for (int n = 0; n <= c; ++n)
                all[static_cast<std::size_t>(c) * (kMaxCount + 1) + n] = Root(n, c);
        return all;
    }();
    return roots.data();
}

// A cell's values from its counts, one bin after another.
void PlainCell(const std::uint8_t* counts, const float* roots, float* values) {
    int count = 0;
    for (int b = 0; b < kLbpPackedBins; ++b) count += counts[b];
    const float* row = roots + static_cast<std::size_t>(count) * (kMaxCount + 1);
    for (int b = 0; b < kLbpPackedBins; ++b) values[b] = row[counts[b]];
}

// The same eight bins at a time: the count summed over two overlapping 32-byte loads (the
// second's first five bytes, which the first has, masked out), the roots looked up as below.
__attribute__((target("avx2"))) void Avx2Cell(const std::uint8_t* counts, const float* roots,
                                              float* values) {
    static_assert(kLbpPackedBins == 59);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i head = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(counts));
    const __m256i tail = _mm256_and_si256(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(counts + 27)),
        _mm256_setr_epi8(0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                         -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
    const __m256i sums = _mm256_add_epi64(_mm256_sad_epu8(head, zero), _mm256_sad_epu8(tail, zero));
    const __m128i half =
        _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    const int count = _mm_cvtsi128_si32(_mm_add_epi64(half, _mm_unpackhi_epi64(half, half)));
    const float* row = roots + static_cast<std::size_t>(count) * (kMaxCount + 1);
    // The roots of counts below 16 by a permutation of either half of the row's first 16, bit 3
    // of a count choosing; gathered only where a count is larger, which few are.
    const __m256 low = _mm256_loadu_ps(row), high = _mm256_loadu_ps(row + 8);
    const __m256i small = _mm256_set1_epi32(15);
    int b = 0;
    for (; b + 8 <= kLbpPackedBins; b += 8) {
        const __m256i n =
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(counts + b)));
        __m256 v =
            _mm256_blendv_ps(_mm256_permutevar8x32_ps(low, n), _mm256_permutevar8x32_ps(high, n),
                             _mm256_castsi256_ps(_mm256_slli_epi32(n, 28)));
        const __m256i large = _mm256_cmpgt_epi32(n, small);
        if (!_mm256_testz_si256(large, large))
            v = _mm256_mask_i32gather_ps(v, row, n, _mm256_castsi256_ps(large), sizeof(float));
        _mm256_storeu_ps(values + b, v);
    }
    for (; b < kLbpPackedBins; ++b) values[b] = row[counts[b]];
}

}  // namespace

std::vector<std::uint8_t> PackLbpFeatures(const LbpFeatures& features) {
    std::vector<std::uint8_t> packed(1 + features.size(), kCounts);
    bool counted = features.size() % kLbpPackedBins == 0;
    for (std::size_t at = 0; counted && at < features.size(); at += kLbpPackedBins)
        counted = CellCounts(features.data() + at, packed.data() + 1 + at);
    if (counted) return packed;
    packed.assign(1 + features.size() * sizeof(float), kFloats);
    std::memcpy(packed.data() + 1, features.data(), features.size() * sizeof(float));
    return packed;
}

bool LbpPackedFits(std::span<const std::uint8_t> packed, std::size_t values) {
    if (packed.empty()) return false;
    if (packed[0] == kFloats) return packed.size() == 1 + values * sizeof(float);
    if (packed[0] != kCounts || packed.size() != 1 + values || values % kLbpPackedBins != 0)
        return false;
    // Only counts a cell can hold have their roots in the table.
    for (std::size_t at = 1; at < packed.size(); at += kLbpPackedBins) {
        int count = 0;
        for (int b = 0; b < kLbpPackedBins; ++b) count += packed[at + b];
        if (count > kMaxCount) return false;
    }
    return true;
}

std::size_t LbpPackedValues(std::span<const std::uint8_t> packed) {
    return packed[0] == kFloats ? (packed.size() - 1) / sizeof(float) : packed.size() - 1;
}

void UnpackLbpValues(std::span<const std::uint8_t> packed, float* values) {
    const std::size_t count = LbpPackedValues(packed);
    if (packed[0] == kFloats) {
        std::memcpy(values, packed.data() + 1, count * sizeof(float));
        return;
    }
    static const bool avx2 = __builtin_cpu_supports("avx2");
    const auto cell = avx2 ? Avx2Cell : PlainCell;
    const float* roots = Roots();
    for (std::size_t at = 0; at < count; at += kLbpPackedBins)
        cell(packed.data() + 1 + at, roots, values + at);
}

bool UnpackLbpFeatures(std::span<const std::uint8_t> packed, std::size_t values,
                       LbpFeatures& features) {
    if (!LbpPackedFits(packed, values)) return false;
    features.resize(values);
    UnpackLbpValues(packed, features.data());
    return true;
}

LbpFeatures UnpackedLbpFeatures(std::span<const std::uint8_t> packed) {
    LbpFeatures features(LbpPackedValues(packed));
    UnpackLbpValues(packed, features.data());
    return features;
}
