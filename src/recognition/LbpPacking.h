#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "recognition/LbpMatcher.h"

// The lbp features as the cache file keeps them, one byte per histogram bin. A feature vector is
// histograms of kLbpPackedBins bins, each bin the square root of its share of the cell's pixels
// (LbpMatcher::Features): each cell is kept as its pixel counts, from which the same floats are
// computed again exactly, bit for bit. A histogram not of that form (another cell weight, or a
// cell of more than 255 pixels) makes the whole vector kept as it is, four bytes a value.
//
// This is the one place that knows how the features are laid out: when LbpMatcher::Features
// changes what it computes, only this file follows.
inline constexpr int kLbpPackedBins = 59;

// The packed bytes of a vector.
std::vector<std::uint8_t> PackLbpFeatures(const LbpFeatures& features);
// The vector again; false when the bytes are not a packed vector of `values` values.
bool UnpackLbpFeatures(std::span<const std::uint8_t> packed, std::size_t values,
                       LbpFeatures& features);
