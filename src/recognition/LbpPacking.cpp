#include "recognition/LbpPacking.h"

#include <cmath>
#include <cstring>

namespace {

constexpr std::uint8_t kCounts = LbpPackedCells::kCountsForm, kFloats = LbpPackedCells::kFloatsForm;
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

}  // namespace

const float* LbpCellRoots() {
    static const std::vector<float> roots = [] {
        std::vector<float> all(static_cast<std::size_t>(kMaxCount + 1) * (kMaxCount + 1), 0.0f);
        for (int c = 1; c <= kMaxCount; ++c)
            for (int n = 0; n <= c; ++n)
                all[static_cast<std::size_t>(c) * (kMaxCount + 1) + n] = Root(n, c);
        return all;
    }();
    return roots.data();
}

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

bool UnpackLbpFeatures(std::span<const std::uint8_t> packed, std::size_t values,
                       LbpFeatures& features) {
    if (!LbpPackedFits(packed, values)) return false;
    features.resize(values);
    if (packed[0] == kFloats) {
        std::memcpy(features.data(), packed.data() + 1, values * sizeof(float));
        return true;
    }
    const LbpPackedCells cells(packed);
    for (std::size_t at = 0; at < values; at += kLbpPackedBins)
        cells.Cell(at, features.data() + at);
    return true;
}

LbpFeatures UnpackedLbpFeatures(std::span<const std::uint8_t> packed) {
    LbpFeatures features;
    UnpackLbpFeatures(packed, LbpPackedValues(packed), features);
    return features;
}
