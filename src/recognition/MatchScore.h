#pragma once

#include <array>

#include "face/CoeffTable.h"

// The arithmetic that turns one person's rebuilt eigen space and the test face's coefficients
// into the person's score. The lowest score wins.

// A distance below this to any one training face is a strong match: the person scores 0.
inline constexpr double kStrongMatchDistance = 0.5;
// The best score before any person is compared; a person must score below it to be reported.
inline constexpr double kNoMatchScore = 9999.0;

using ProbeCoeffs = std::array<float, kCoeffColumns>;

// The test face's coefficients divided by the scales of the person's columns (the largest
// magnitude of each column of the raw table), in single precision. A column of scale 0 gives 0.
ProbeCoeffs NormaliseProbe(const CoeffTable& coeffs, const ProbeCoeffs& probeCoeffs);

// Euclidean distance between the normalised test face and one normalised training face: the sum
// of squares is kept in single precision, rounded after each addition; the root is taken in
// double precision.
double FaceDistance(const ProbeCoeffs& normProbe, const std::array<float, kCoeffColumns>& face);

// The sum of the six distances in face order, or 0 as soon as one of them is a strong match.
double PersonScore(const CoeffTable& normCoeffs, const ProbeCoeffs& normProbe);
