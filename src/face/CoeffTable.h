#pragma once

#include <array>

#include "face/FaceFormat.h"

// Eigen coefficients of the six faces of one person, [face][eigenface].
inline constexpr int kCoeffRows = kFacesPerPerson;
inline constexpr int kCoeffColumns = kEigenFacesPerPerson;
using CoeffTable = std::array<std::array<float, kCoeffColumns>, kCoeffRows>;

// The largest magnitude in one column, the column's scale. An all-zero column has scale 0.
double ColumnScale(const CoeffTable& coeffs, int column);

// Each column divided by its scale, in double precision; a column of scale 0 stays all zero
// rather than being divided by zero.
CoeffTable NormaliseColumns(const CoeffTable& coeffs);

// The largest squared distance between two rows (no root taken): the acceptance threshold.
float LargestPairDistance(const CoeffTable& normCoeffs);
