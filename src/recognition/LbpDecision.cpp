#include "recognition/LbpDecision.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <tuple>
#include <unordered_map>

#include <xxhash.h>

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

std::vector<std::pair<std::size_t, std::size_t>> LbpStrangerSample(std::span<const int> ids,
                                                                   std::size_t facesPerPerson,
                                                                   std::size_t sampleDistances) {
    const std::size_t persons = ids.size();
    if (persons < 2 || facesPerPerson == 0) return {};
    const std::size_t all = persons * facesPerPerson;
    const std::size_t perFace = (persons - 1) * facesPerPerson;
    const std::size_t count =
        std::min(all, std::max(LbpDecision::kMinSample, sampleDistances / perFace));
    struct Ranked {
        std::uint64_t hash;
        int id;
        std::size_t person, face;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(all);
    for (std::size_t p = 0; p < persons; ++p)
        for (std::size_t f = 0; f < facesPerPerson; ++f) {
            const std::int32_t key[2] = {ids[p], static_cast<std::int32_t>(f)};
            ranked.push_back({XXH3_64bits(key, sizeof key), ids[p], p, f});
        }
    // Equal hashes are told apart by the id, so that the sample never depends on the order.
    const auto before = [](const Ranked& a, const Ranked& b) {
        return std::tie(a.hash, a.id, a.face) < std::tie(b.hash, b.id, b.face);
    };
    std::nth_element(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(count - 1),
                     ranked.end(), before);
    std::vector<std::pair<std::size_t, std::size_t>> sample;
    for (std::size_t i = 0; i < count; ++i) sample.emplace_back(ranked[i].person, ranked[i].face);
    std::sort(sample.begin(), sample.end());
    return sample;
}

namespace {

constexpr double kNone = std::numeric_limits<double>::infinity();

// The distances of a probe from every face of persons [from, to), into row from from * k on.
void FillRow(std::span<const LbpPerson* const> persons, std::size_t from, std::size_t to,
             const LbpFeatures& probe, const LbpSettings& settings, std::span<float> row) {
    if (from == to) return;
    const std::size_t k = persons[from]->faces.size();
    std::vector<double> distances(k);
    for (std::size_t p = from; p < to; ++p) {
        LbpMatcher::FaceDistances(*persons[p], probe, distances, settings);
        std::copy(distances.begin(), distances.end(), row.begin() + p * k);
    }
}

// What one sampled stored face (the person at index own, its face) scores, from its row of
// distances: as a stranger (kNone when every other person was left out) and as a genuine photo.
std::pair<double, double> ScoreRow(std::span<const float> row, std::size_t k, std::size_t own,
                                   std::size_t face) {
    const std::size_t n = row.size() / k;
    std::vector<double> all(row.begin(), row.end());
    // The face itself is not one of its person's other faces.
    all[own * k + face] = kNone;
    const double genuine = LbpRelativeScores(all, k)[own];
    // A person with a face nearer this one than its own person's other faces cannot be told
    // from its own person (the same person enrolled twice, or a twin): such a person is left out
    // like its own, as a stranger would not look like that.
    const auto nearest = [&](std::size_t p) {
        return *std::min_element(all.begin() + p * k, all.begin() + (p + 1) * k);
    };
    const double ownNearest = nearest(own);
    std::vector<double> others;
    for (std::size_t p = 0; p < n; ++p)
        if (p != own && nearest(p) > ownNearest)
            others.insert(others.end(), all.begin() + p * k, all.begin() + (p + 1) * k);
    if (others.empty()) return {kNone, genuine};
    const std::vector<double> scores = LbpRelativeScores(others, k);
    return {*std::min_element(scores.begin(), scores.end()), genuine};
}

LbpSampleScores Collect(const std::vector<std::pair<double, double>>& scored) {
    LbpSampleScores out;
    for (const auto& [stranger, genuine] : scored) {
        if (std::isfinite(stranger)) out.stranger.push_back(stranger);
        if (std::isfinite(genuine)) out.genuine.push_back(genuine);
    }
    return out;
}

std::size_t FacesPerPerson(std::span<const LbpPerson* const> persons) {
    return persons.empty() ? 0 : persons[0]->faces.size();
}

}  // namespace

LbpSampleScores LbpScoreSample(std::span<const int> ids, std::span<const LbpPerson* const> persons,
                               const LbpSettings& settings, std::size_t sampleDistances) {
    CV_Assert(ids.size() == persons.size());
    const std::size_t n = persons.size(), k = FacesPerPerson(persons);
    const auto sample = LbpStrangerSample(ids, k, sampleDistances);
    std::vector<std::pair<double, double>> scored(sample.size());
    ParallelFor(
        sample.size(),
        [&](std::size_t s) {
            const auto [own, face] = sample[s];
            std::vector<float> row(n * k);
            FillRow(persons, 0, n, UnpackedLbpFeatures(persons[own]->faces[face]), settings, row);
            scored[s] = ScoreRow(row, k, own, face);
        },
        nullptr);
    return Collect(scored);
}

LbpDecision FitLbpDecision(std::span<const int> ids, std::span<const LbpPerson* const> persons,
                           const LbpSettings& settings) {
    return LbpDecision::FromSampleScores(LbpScoreSample(ids, persons, settings));
}

LbpSampleDistances::LbpSampleDistances(const LbpSettings& settings, std::size_t sampleDistances)
    : m_settings(settings), m_sampleDistances(sampleDistances) {}

LbpSampleScores LbpSampleDistances::Scores(
    std::span<const int> ids, std::span<const std::shared_ptr<const LbpPerson>> persons) {
    CV_Assert(ids.size() == persons.size());
    std::vector<const LbpPerson*> data;
    for (const auto& person : persons) data.push_back(person.get());
    const std::size_t n = persons.size(), k = FacesPerPerson(data);

    // Where each person's distances were last time, for the persons given as the same data.
    constexpr std::size_t kNew = std::numeric_limits<std::size_t>::max();
    std::unordered_map<int, std::size_t> lastAt;
    for (std::size_t p = 0; p < m_ids.size(); ++p) lastAt.emplace(m_ids[p], p);
    std::vector<std::size_t> was(n, kNew);
    std::size_t fresh = 0;
    for (std::size_t p = 0; p < n; ++p) {
        if (const auto at = lastAt.find(ids[p]);
            at != lastAt.end() && m_persons[at->second] == persons[p])
            was[p] = at->second;
        else
            ++fresh;
    }

    const auto sample = LbpStrangerSample(ids, k, m_sampleDistances);
    std::vector<std::vector<float>> rows(sample.size());
    std::vector<std::pair<double, double>> scored(sample.size());
    std::atomic<std::size_t> computed{0};
    const auto refit = [&](std::size_t s) {
        const auto [own, face] = sample[s];
        const LbpFeatures probe = UnpackedLbpFeatures(data[own]->faces[face]);
        std::vector<float>& row = rows[s];
        row.resize(n * k);
        const auto last = m_rows.find({ids[own], face});
        if (last == m_rows.end() || was[own] == kNew) {
            FillRow(data, 0, n, probe, m_settings, row);
            computed += n * k;
        } else {
            for (std::size_t p = 0; p < n; ++p) {
                if (was[p] == kNew)
                    FillRow(data, p, p + 1, probe, m_settings, row);
                else
                    std::copy_n(last->second.begin() + was[p] * k, k, row.begin() + p * k);
            }
            computed += fresh * k;
            // Each kept row makes one new one: freed at once, so that the kept distances are
            // not held twice.
            std::vector<float>().swap(last->second);
        }
        scored[s] = ScoreRow(row, k, own, face);
    };
    try {
        ParallelFor(sample.size(), refit, nullptr);
    } catch (...) {
        // Kept rows are freed as they are used: after a pass stopped half way, none is kept.
        *this = LbpSampleDistances(m_settings, m_sampleDistances);
        throw;
    }

    m_rows.clear();
    for (std::size_t s = 0; s < sample.size(); ++s)
        m_rows.emplace(std::pair(ids[sample[s].first], sample[s].second), std::move(rows[s]));
    m_ids.assign(ids.begin(), ids.end());
    m_persons.assign(persons.begin(), persons.end());
    m_computed = computed;
    return Collect(scored);
}
