#include "recognition/LbpDecision.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "recognition/LbpPacking.h"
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

LbpDecision LbpDecision::FromSampleScores(const LbpSampleScores& scores, double falseMatchRate,
                                          double genuineShare) {
    LbpDecision decision = FromStrangerScores(scores.stranger, falseMatchRate);
    if (decision.sample < 3 || scores.genuine.empty()) return decision;
    std::vector<double> genuine = scores.genuine;
    const auto at = genuine.begin() + static_cast<std::ptrdiff_t>(std::ceil(
                                          genuineShare * static_cast<double>(genuine.size() - 1)));
    std::nth_element(genuine.begin(), at, genuine.end());
    // Just above that score, so that it is named.
    decision.threshold = std::max(decision.threshold, std::nextafter(*at, 2.0));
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

LbpSampleScores LbpScoreSample(std::span<const LbpPerson* const> persons,
                               const LbpSettings& settings) {
    const std::size_t n = persons.size(), k = persons.empty() ? 0 : persons[0]->faces.size();
    const auto sample = LbpStrangerSample(n, k);
    constexpr double kNone = std::numeric_limits<double>::infinity();
    std::vector<double> stranger(sample.size(), kNone), genuine(sample.size(), kNone);
    ParallelFor(
        sample.size(),
        [&](std::size_t s) {
            const auto [own, face] = sample[s];
            const LbpFeatures probe = UnpackedLbpFeatures(persons[own]->faces[face]);
            std::vector<double> all(n * k);
            for (std::size_t p = 0; p < n; ++p)
                LbpMatcher::FaceDistances(*persons[p], probe, std::span(all).subspan(p * k, k),
                                          settings);
            // The face itself is not one of its person's other faces.
            all[own * k + face] = kNone;
            genuine[s] = LbpRelativeScores(all, k)[own];
            // A person with a face nearer this one than its own person's other faces cannot be
            // told from its own person (the same person enrolled twice, or a twin): such a
            // person is left out like its own, as a stranger would not look like that.
            const auto nearest = [&](std::size_t p) {
                return *std::min_element(all.begin() + p * k, all.begin() + (p + 1) * k);
            };
            const double ownNearest = nearest(own);
            std::vector<double> others;
            for (std::size_t p = 0; p < n; ++p)
                if (p != own && nearest(p) > ownNearest)
                    others.insert(others.end(), all.begin() + p * k, all.begin() + (p + 1) * k);
            if (others.empty()) return;  // every other person was left out
            const std::vector<double> scores = LbpRelativeScores(others, k);
            stranger[s] = *std::min_element(scores.begin(), scores.end());
        },
        nullptr);
    LbpSampleScores out;
    for (std::size_t s = 0; s < sample.size(); ++s) {
        if (std::isfinite(stranger[s])) out.stranger.push_back(stranger[s]);
        if (std::isfinite(genuine[s])) out.genuine.push_back(genuine[s]);
    }
    return out;
}

LbpDecision FitLbpDecision(std::span<const LbpPerson* const> persons, const LbpSettings& settings) {
    return LbpDecision::FromSampleScores(LbpScoreSample(persons, settings));
}
