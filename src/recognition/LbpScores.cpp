#include "recognition/LbpScores.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <opencv2/core.hpp>

namespace {

// Each person's distance: the nearest of their faces.
std::vector<double> NearestFaces(std::span<const double> faceDistances, std::size_t k) {
    CV_Assert(k > 0 && faceDistances.size() % k == 0);
    std::vector<double> nearest;
    for (std::size_t at = 0; at < faceDistances.size(); at += k)
        nearest.push_back(
            *std::min_element(faceDistances.begin() + at, faceDistances.begin() + at + k));
    return nearest;
}

// LbpRelativeScores for persons at these distances (the nearest of each one's k faces).
std::vector<double> RelativeTo(std::span<const double> faceDistances, std::size_t k,
                               const std::vector<double>& distances) {
    const std::size_t n = distances.size();
    if (n == 0) return {};
    if (n == 1) return {distances[0] / kLbpReferenceDistance};
    // With one person's k faces left out, the others' median is their j-th smallest: one of the
    // k + 1 values from the j-th smallest of all on, found by counting how many values of all
    // and of the person's own lie at or below each. Their spread follows from the sums over
    // everybody.
    const std::size_t others = (n - 1) * k, j = others / 2;
    std::vector<double> sorted(faceDistances.begin(), faceDistances.end());
    std::nth_element(sorted.begin(), sorted.begin() + j, sorted.end());
    const std::size_t windowEnd = std::min(sorted.size(), j + 1 + k);
    std::partial_sort(sorted.begin() + j + 1, sorted.begin() + windowEnd, sorted.end());
    const std::span<const double> window(sorted.begin() + j, sorted.begin() + windowEnd);
    // How many of all lie at or below each value of the window (values past the window equal to
    // its last one too).
    const std::size_t tiedPast = static_cast<std::size_t>(
        std::count(sorted.begin() + windowEnd, sorted.end(), window.back()));
    std::vector<std::size_t> allAtOrBelow;
    for (const double v : window)
        allAtOrBelow.push_back(
            j +
            static_cast<std::size_t>(std::upper_bound(window.begin(), window.end(), v) -
                                     window.begin()) +
            (v == window.back() ? tiedPast : 0));
    // The sums are taken about a value near the median, so that a small spread is not lost in
    // rounding.
    const double centre = window.front();
    double sum = 0, squares = 0;
    for (const double d : faceDistances) {
        sum += d - centre;
        squares += (d - centre) * (d - centre);
    }
    std::vector<double> scores;
    scores.reserve(n);
    for (std::size_t p = 0; p < n; ++p) {
        const std::span<const double> own = faceDistances.subspan(p * k, k);
        double ownSum = 0, ownSquares = 0;
        for (const double d : own) {
            ownSum += d - centre;
            ownSquares += (d - centre) * (d - centre);
        }
        double median = window.back();
        for (std::size_t w = 0; w < window.size(); ++w) {
            const auto ownAtOrBelow = static_cast<std::size_t>(
                std::count_if(own.begin(), own.end(), [&](double d) { return d <= window[w]; }));
            if (allAtOrBelow[w] - ownAtOrBelow > j) {
                median = window[w];
                break;
            }
        }
        const double count = static_cast<double>(others);
        const double mean = (sum - ownSum) / count;  // less the centre
        const double spread =
            std::sqrt(std::max(0.0, (squares - ownSquares) / count - mean * mean));
        // A few faces far off widen the spread; they must not make everybody near.
        const double reference = std::max(median - spread / 2, median / 2);
        // Everybody at distance 0 is as ambiguous as any other tie.
        const double d = distances[p];
        scores.push_back(reference > 0 ? d / reference : (d == 0 ? 1.0 : kLbpReferenceDistance));
    }
    return scores;
}

}  // namespace

std::vector<double> LbpScores(std::span<const double> faceDistances, std::size_t facesPerPerson,
                              const std::function<double(std::size_t)>& turnedDistance,
                              const LbpSettings& settings) {
    const std::vector<double> distances = NearestFaces(faceDistances, facesPerPerson);
    std::vector<double> nearer = distances;  // the turned test face's where that is nearer
    std::vector<std::size_t> nearest(distances.size());
    std::iota(nearest.begin(), nearest.end(), std::size_t{0});
    const std::size_t count =
        std::min(nearest.size(), static_cast<std::size_t>(std::max(settings.turnedPersons, 0)));
    std::partial_sort(
        nearest.begin(), nearest.begin() + count, nearest.end(), [&](std::size_t a, std::size_t b) {
            return distances[a] < distances[b] || (distances[a] == distances[b] && a < b);
        });
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t person = nearest[i];
        // Over the same reference: the score moves as the distance does.
        nearer[person] = std::min(distances[person], turnedDistance(person));
    }
    return RelativeTo(faceDistances, facesPerPerson, nearer);
}

std::vector<double> LbpRelativeScores(std::span<const double> faceDistances,
                                      std::size_t facesPerPerson) {
    return RelativeTo(faceDistances, facesPerPerson, NearestFaces(faceDistances, facesPerPerson));
}
