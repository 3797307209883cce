/*
 * Scales the test face's coefficients to one person's columns, then adds up its distances to that
 * person's faces. NormaliseProbe needs the raw table and PersonScore the normalised one, both of
 * the same person.
 */
#include "recognition/MatchScore.h"

#include <cmath>

ProbeCoeffs NormaliseProbe(const CoeffTable& coeffs, const ProbeCoeffs& probeCoeffs) {
    ProbeCoeffs normalised{};
    for (int e = 0; e < kCoeffColumns; ++e) {
        // Below any magnitude, so the first row replaces it: a column of 2, -4 and 1 gets scale 4.
        float scale = -100000.0f;
        for (const auto& row : coeffs) {
            if (std::fabs(row[e]) > scale) scale = std::fabs(row[e]);
        }
        // An all-zero column carries no information; dividing by it would give NaN or infinity.
        normalised[e] = scale == 0.0f ? 0.0f : probeCoeffs[e] / scale;
    }
    return normalised;
}

double FaceDistance(const ProbeCoeffs& normProbe, const std::array<float, kCoeffColumns>& face) {
    float sum = 0.0f;
    for (int e = 0; e < kCoeffColumns; ++e) {
        const float difference = normProbe[e] - face[e];
        sum = static_cast<float>(sum + std::pow(std::fabs(static_cast<double>(difference)), 2.0));
    }
    return std::sqrt(static_cast<double>(sum));
}

double PersonScore(const CoeffTable& normCoeffs, const ProbeCoeffs& normProbe) {
    double score = 0.0;
    for (const auto& face : normCoeffs) {
        const double distance = FaceDistance(normProbe, face);
        // Drops the sum so far: distances 3 and then 0.4 give 0, not 3.4.
        if (distance < kStrongMatchDistance) return 0.0;
        score += distance;
    }
    return score;
}
