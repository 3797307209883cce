#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "recognition/LbpMatcher.h"

// The lbp features packed, one byte per histogram bin: how LbpPerson keeps a stored face and the
// cache file keeps it. A feature vector is histograms of kLbpPackedBins bins, each bin the square
// root of its share of the cell's pixels (LbpMatcher::Features): each cell is kept as its pixel
// counts, from which the same floats are computed again exactly, bit for bit. A histogram not of
// that form (another cell weight, or a cell of more than 255 pixels) makes the whole vector kept
// as it is, four bytes a value. The first byte says which form follows.
//
// This is the one place that knows how the features are laid out: when LbpMatcher::Features
// changes what it computes, only this file follows.
inline constexpr int kLbpPackedBins = 59;
// The largest count of a cell's pixels kept as counts.
inline constexpr int kLbpMaxCount = 255;

// The packed bytes of a vector.
std::vector<std::uint8_t> PackLbpFeatures(const LbpFeatures& features);
// Whether the bytes are a packed vector of `values` values.
bool LbpPackedFits(std::span<const std::uint8_t> packed, std::size_t values);
// The number of values of a packed vector (that fits that number).
std::size_t LbpPackedValues(std::span<const std::uint8_t> packed);
// The vector again; false when the bytes are not a packed vector of `values` values.
bool UnpackLbpFeatures(std::span<const std::uint8_t> packed, std::size_t values,
                       LbpFeatures& features);
// The same for a packed vector that fits.
LbpFeatures UnpackedLbpFeatures(std::span<const std::uint8_t> packed);

// A bin's value by its count, for every count of a cell: row `count` holds the kLbpMaxCount + 1
// values sqrt(n / count), n = 0 .. count (the rest, and all of row 0, are 0).
const float* LbpCellRoots();

// The cells of a packed vector that fits, read one at a time as floats: the distances are taken
// from the packed bytes as they are, a cell at a time.
class LbpPackedCells {
public:
    explicit LbpPackedCells(std::span<const std::uint8_t> packed)
        : m_bytes(packed.data() + 1),
          m_counted(packed[0] == kCountsForm),
          m_roots(LbpCellRoots()) {}

    // The values of the cell of kLbpPackedBins values from value `at` on (a multiple of
    // kLbpPackedBins), the same floats as unpacking gives; `cell` holds kLbpPackedBins floats.
    const float* Cell(std::size_t at, float* cell) const {
        if (!m_counted) {
            std::memcpy(cell, m_bytes + at * sizeof(float), kLbpPackedBins * sizeof(float));
            return cell;
        }
        const std::uint8_t* counts = m_bytes + at;
        int count = 0;
        for (int b = 0; b < kLbpPackedBins; ++b) count += counts[b];
        const float* roots = m_roots + static_cast<std::size_t>(count) * (kLbpMaxCount + 1);
        for (int b = 0; b < kLbpPackedBins; ++b) cell[b] = roots[counts[b]];
        return cell;
    }

    static constexpr std::uint8_t kCountsForm = 1, kFloatsForm = 2;

private:
    const std::uint8_t* m_bytes;
    bool m_counted;
    const float* m_roots;
};
