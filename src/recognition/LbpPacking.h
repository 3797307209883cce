#pragma once

#include <cstddef>
#include <cstdint>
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
// The first byte of a packed vector: the form that follows.
inline constexpr std::uint8_t kLbpCountsForm = 1, kLbpFloatsForm = 2;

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

// The values of a packed vector that fits into `values`, LbpPackedValues(packed) of them: the
// same floats as unpacking gives, made fast enough to be made again for every distance taken,
// so that only the packed bytes need be kept.
void UnpackLbpValues(std::span<const std::uint8_t> packed, float* values);
