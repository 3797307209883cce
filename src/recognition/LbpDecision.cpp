#include "recognition/LbpDecision.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "recognition/LbpScores.h"
#include "recognition/ParallelFor.h"

namespace {

// The z of the normal distribution's lower tail of this probability (Acklam's rational
// approximation, relative error below 1.2e-9: far finer than the fit it serves).
double NormalQuantile(double p) {
    static constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,
                                   -2.759285104469687e+02, 1.383577518672690e+02,
                                   -3.066479806614716e+01, 2.506628277459239e+00};
    static constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02,
                                   -1.556989798598866e+02, 6.680131188771972e+01,
                                   -1.328068155288572e+01};
    static constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01,
                                   -2.400758277161838e+00, -2.549732539343734e+00,
                                   4.374664141464968e+00,  2.938163982698783e+00};
    static constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01,
                                   2.445134137142996e+00, 3.754408661907416e+00};
    const double low = 0.02425;
    if (p < low) {
        const double q = std::sqrt(-2 * std::log(p));
        return (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
               ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    }
    const double q = p - 0.5, r = q * q;
    return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
           (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
}

}  // namespace

double LbpDecision::StrangerShare(double score) const {
    return 0.5 * std::erfc((centre - score) / (spread * std::sqrt(2.0)));
}

LbpDecision LbpDecision::FromStrangerScores(std::span<const double> best, double falseMatchRate) {
    LbpDecision decision;
    decision.sample = best.size();
    if (best.size() >= 3) {
        auto median = [](std::vector<double> v) {
            const auto middle = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
            std::nth_element(v.begin(), middle, v.end());
            return *middle;
        };
        decision.centre = median({best.begin(), best.end()});
        std::vector<double> deviations;
        for (const double b : best) deviations.push_back(std::abs(b - decision.centre));
        // 1.4826 times the median deviation is the standard deviation of a normal distribution.
        // Equal best scores (copies of one face) still leave room between them and the rest.
        decision.spread = std::max(1.4826 * median(deviations), 1e-3);
    }
    decision.threshold = decision.centre + decision.spread * NormalQuantile(falseMatchRate);
    return decision;
}

std::vector<std::pair<std::size_t, std::size_t>> LbpStrangerSample(std::size_t persons,
                                                                   std::size_t facesPerPerson) {
    if (persons < 2) return {};
    const std::size_t all = persons * facesPerPerson;
    const std::size_t perFace = (persons - 1) * facesPerPerson;
    const std::size_t count =
        std::min(all, std::max(LbpDecision::kMinSample, LbpDecision::kSampleDistances / perFace));
    // Fewer than the persons: that many persons evenly spread, one face each, the faces taken in
    // turn. More: evenly over the faces listed face after face (every person's first face, then
    // every person's second ...).
    std::vector<std::pair<std::size_t, std::size_t>> sample;
    for (std::size_t i = 0; i < count; ++i) {
        if (count <= persons) {
            sample.emplace_back(i * persons / count, i % facesPerPerson);
        } else {
            const std::size_t at = i * all / count;
            sample.emplace_back(at % persons, at / persons);
        }
    }
    return sample;
}

namespace {

// The sampled faces' scores against every person: persons.size() for each, in the sample's
// order; infinite for a person left out.
std::vector<double> StrangerScoreTable(std::span<const LbpPerson* const> persons,
                                       const LbpSettings& settings) {
    const std::size_t n = persons.size(), k = persons.empty() ? 0 : persons[0]->faces.size();
    const auto sample = LbpStrangerSample(n, k);
    std::vector<double> table(sample.size() * n, std::numeric_limits<double>::infinity());
    ParallelFor(
        sample.size(),
        [&](std::size_t s) {
            const auto [own, face] = sample[s];
            const LbpFeatures& probe = persons[own]->faces[face];
            // A person with a face nearer this one than its own person's other faces cannot be
            // told from its own person (the same person enrolled twice, or a twin): such a
            // person is left out like its own, as a stranger would not look like that.
            std::vector<double> faceDistances(n * k);
            LbpMatcher::FaceDistances(*persons[own], probe, std::span(faceDistances).first(k),
                                      settings);
            faceDistances[face] = std::numeric_limits<double>::infinity();
            const double ownNearest =
                *std::min_element(faceDistances.begin(), faceDistances.begin() + k);
            std::vector<std::size_t> compared;
            for (std::size_t p = 0; p < n; ++p) {
                if (p == own) continue;
                const std::span<double> faces =
                    std::span(faceDistances).subspan(compared.size() * k, k);
                LbpMatcher::FaceDistances(*persons[p], probe, faces, settings);
                if (*std::min_element(faces.begin(), faces.end()) > ownNearest)
                    compared.push_back(p);
            }
            faceDistances.resize(compared.size() * k);
            const std::vector<double> scores = LbpRelativeScores(faceDistances, k);
            for (std::size_t c = 0; c < compared.size(); ++c)
                table[s * n + compared[c]] = scores[c];
        },
        nullptr);
    return table;
}

}  // namespace

std::vector<double> LbpStrangerScores(std::span<const LbpPerson* const> persons,
                                      const LbpSettings& settings) {
    const std::vector<double> table = StrangerScoreTable(persons, settings);
    const std::size_t n = persons.size();
    std::vector<double> best;
    for (std::size_t at = 0; at < table.size(); at += n) {
        const double b = *std::min_element(table.begin() + at, table.begin() + at + n);
        if (std::isfinite(b)) best.push_back(b);  // not when every other person was left out
    }
    return best;
}

LbpDecision FitLbpDecision(std::span<const LbpPerson* const> persons, const LbpSettings& settings) {
    return LbpDecision::FromStrangerScores(LbpStrangerScores(persons, settings));
}
