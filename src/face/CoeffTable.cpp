/*
 * Brings coefficient columns to a common scale, so that none dominates the squared distances
 * LargestPairDistance then takes between rows.
 */
#include "face/CoeffTable.h"

#include <cmath>

double ColumnScale(const CoeffTable& coeffs, int column) {
    // Below any magnitude, so the first row already replaces it.
    double scale = -100000.0;
    for (const auto& row : coeffs) {
        const double magnitude = std::fabs(static_cast<double>(row[column]));
        if (magnitude > scale) scale = magnitude;
    }
    return scale;
}

CoeffTable NormaliseColumns(const CoeffTable& coeffs) {
    CoeffTable normalised{};
    for (int j = 0; j < kCoeffColumns; ++j) {
        const double scale = ColumnScale(coeffs, j);
        if (scale == 0.0) continue;
        // Signs survive: 2 and -4 under scale 4 become 0.5 and -1.
        for (int i = 0; i < kCoeffRows; ++i)
            normalised[i][j] = static_cast<float>(coeffs[i][j] / scale);
    }
    return normalised;
}

float LargestPairDistance(const CoeffTable& normCoeffs) {
    float largest = 0.0f;
    for (int i = 0; i < kCoeffRows - 1; ++i) {
        for (int k = i + 1; k < kCoeffRows; ++k) {
            // Normalised entries differ by at most 2, so five columns sum to 20 at most.
            double sum = 0.0;
            for (int j = 0; j < kCoeffColumns; ++j)
                sum += std::pow(std::fabs(normCoeffs[i][j] - normCoeffs[k][j]), 2.0);
            if (largest < sum) largest = static_cast<float>(sum);
        }
    }
    return largest;
}
