#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "recognition/LbpMatcher.h"

// What a sample of a gallery's stored faces score: each one's best score against the other
// persons, as a stranger's photo would (none when every other person was left out), and its own
// person's score from the person's other faces, as a genuine photo would.
struct LbpSampleScores {
    std::vector<double> stranger, genuine;
};

// Where "nobody matched" begins in one gallery, learnt from the gallery's own stored faces: a
// sample of them is scored as if each were a stranger's photo (against every person but its own,
// as the lbp score scores a test face, not turned), and the best score of each is what a
// stranger's best score looks like here. Those best scores are taken as normally distributed,
// their middle and spread read from their median and median absolute deviation (so that a few
// look-alikes in the gallery do not drag the fit); the threshold is where an estimated
// kFalseMatchRate of strangers would still score below it. Where that would turn away more than
// a tenth of the stored faces scored as genuine photos (a gallery of look-alike relatives, whose
// stored faces meet each other as strangers' photos rarely do), it is raised until kGenuineShare
// of them are named.
// Galleries whose persons look much alike, or whose faces vary much, have their threshold moved
// accordingly, with no fixed number per gallery size.
//
//     const LbpDecision decision = FitLbpDecision(ids, persons);
//     const bool named = score < decision.threshold;
//     const double share = decision.StrangerShare(score);  // e.g. 0.001: strangers rarely get here
//
// The sample is bounded: at most kSampleDistances face distances (so about a second of cores at
// any size), but every stored face in a small gallery and at least kMinSample of them in a large
// one.
struct LbpDecision {
    static constexpr double kFalseMatchRate = 0.01;
    static constexpr double kGenuineShare = 0.9;
    static constexpr std::size_t kSampleDistances = 3'000'000;
    static constexpr std::size_t kMinSample = 32;
    // With nobody to compare a stored face with (a gallery of one): strangers' scores against one
    // person, as real faces show them.
    static constexpr double kLoneCentre = 0.987, kLoneSpread = 0.049;

    double centre = kLoneCentre;  // the median of the stored faces' best scores as strangers
    double spread = kLoneSpread;  // their standard deviation, as their median deviation gives it
    double threshold = 0;
    std::size_t sample = 0;  // stored faces scored as strangers

    // The estimated share of strangers' photos whose best score in this gallery is below score:
    // near 0 for a score only an enrolled person's own photo reaches, 0.5 at the strangers' usual
    // best.
    double StrangerShare(double score) const;
    // The decision for these best scores of stored faces as strangers (LbpScoreSample); with
    // fewer than three, the lone gallery's.
    static LbpDecision FromStrangerScores(std::span<const double> best,
                                          double falseMatchRate = kFalseMatchRate);
    // The same, raised where needed so that genuineShare of the sample's genuine scores are
    // below it (not for the lone gallery's).
    static LbpDecision FromSampleScores(const LbpSampleScores& scores,
                                        double falseMatchRate = kFalseMatchRate,
                                        double genuineShare = kGenuineShare);
};

// The stored faces scored as strangers: which of the persons' faces (index into ids, face), as
// many as the bound on face distances allows. They are the faces whose hash of person id and face
// is smallest, so that enrolling or deleting one person rarely changes the sample: only the
// faces of that person can enter or leave it, and one face at the edge when the bound moves.
std::vector<std::pair<std::size_t, std::size_t>> LbpStrangerSample(
    std::span<const int> ids, std::size_t facesPerPerson,
    std::size_t sampleDistances = LbpDecision::kSampleDistances);
// The sample's scores for these persons (persons[i] enrolled as ids[i], every one with the same
// number of faces).
LbpSampleScores LbpScoreSample(std::span<const int> ids, std::span<const LbpPerson* const> persons,
                               const LbpSettings& settings = {},
                               std::size_t sampleDistances = LbpDecision::kSampleDistances);
// The decision for these persons.
LbpDecision FitLbpDecision(std::span<const int> ids, std::span<const LbpPerson* const> persons,
                           const LbpSettings& settings = {});

// What the sample's scores are made of, kept so that after a change of the gallery only the
// changed persons' distances are computed: for each sampled stored face, its distance from every
// face of every person. Its scores are LbpScoreSample's for the same persons, number for number
// (both keep the distances as floats). A sampled face whose person was enrolled, edited or
// deleted, or which enters the sample, is compared with everybody again; every other one only
// with the persons whose data is new.
//
//     LbpSampleDistances kept;
//     decision = LbpDecision::FromSampleScores(kept.Scores(ids, persons));
//     // one person enrolled: its six faces against each sampled face
//     decision = LbpDecision::FromSampleScores(kept.Scores(idsNow, personsNow));
//
// It holds about 12 MB at up to 15,000 persons (the bound on face distances), 768 bytes a person
// beyond, where the sample stays at its minimum.
class LbpSampleDistances {
public:
    explicit LbpSampleDistances(const LbpSettings& settings = {},
                                std::size_t sampleDistances = LbpDecision::kSampleDistances);

    // The sample's scores for these persons (persons[i] enrolled as ids[i]): the distances of a
    // person given last time as the same data are taken from then.
    LbpSampleScores Scores(std::span<const int> ids,
                           std::span<const std::shared_ptr<const LbpPerson>> persons);
    // The face distances that the last Scores computed.
    std::size_t Computed() const { return m_computed; }

private:
    LbpSettings m_settings;
    std::size_t m_sampleDistances;
    std::vector<int> m_ids;
    std::vector<std::shared_ptr<const LbpPerson>> m_persons;  // held, so that none is mistaken
    // Per sampled face (person id, face): its distance from every face of m_persons, in order.
    std::map<std::pair<int, std::size_t>, std::vector<float>> m_rows;
    std::size_t m_computed = 0;
};
