/*
 * Matches a test face by rebuilding each person from the stored files, in a plain loop on the
 * calling thread. The eigen path scores a person as soon as their space is rebuilt and ends in
 * ChooseBest. The lbp path works in two stages: LbpDistancesReference collects the distances, then
 * RankLbpReference reads the faces again to fit the decision and ends in RankLbp. Sharing these
 * last steps with the engine leaves the comparing itself as the part that can differ.
 */
#include "recognition/ReferenceMatch.h"

#include <limits>
#include <string>

#include "face/EigenAnalysis.h"
#include "recognition/LbpDecision.h"
#include "recognition/MatchScore.h"
#include "recognition/PersonSpace.h"
#include "recognition/Ranking.h"
#include "recognition/StoredFaces.h"

MatchResult FindBestMatchReference(PersonStore& store, const cv::Mat& testFace) {
    MatchResult result;
    if (testFace.empty()) return result;
    result.persons = ScoreReference(store, testFace, store.PersonIds());
    // Nothing is kept between runs, so the whole list counts as rebuilt, skipped persons included.
    result.rebuilt = static_cast<int>(result.persons.size());
    ChooseBest(result);
    return result;
}

std::vector<MatchResult::Person> ScoreReference(const PersonStore& store, const cv::Mat& testFace,
                                                const std::vector<int>& ids) {
    std::vector<MatchResult::Person> persons;
    for (const int id : ids) {
        MatchResult::Person person;
        person.id = id;
        StoredFaces faces;
        PersonSpace space;
        // The second step runs only when the faces were read, and whichever fails leaves its
        // reason in skipped; the person is still listed, without a score.
        if (ReadStoredFaces(store, id, faces, person.skipped) &&
            RebuildSpace(id, faces, space, person.skipped)) {
            const std::vector<float> coeffs = EigenDecomposite(testFace, space.space);
            ProbeCoeffs probe{};
            std::copy(coeffs.begin(), coeffs.end(), probe.begin());
            // The probe is normalised with the person's raw coefficient table, which puts it on
            // the same scale as the normalised columns it is compared with.
            person.score = PersonScore(space.normCoeffs, NormaliseProbe(space.coeffs, probe));
        }
        persons.push_back(person);
    }
    return persons;
}

MatchResult FindBestMatchLbpReference(PersonStore& store, const cv::Mat& testFace) {
    MatchResult result;
    if (testFace.empty()) return result;
    const LbpProbe probe = LbpMatcher::Probe(testFace);
    RankLbpReference(store, probe, LbpDistancesReference(store, probe.face, store.PersonIds()),
                     result);
    return result;
}

std::vector<LbpCompared> LbpDistancesReference(const PersonStore& store, const LbpFeatures& probe,
                                               const std::vector<int>& ids) {
    std::vector<LbpCompared> compared;
    for (const int id : ids) {
        LbpCompared c;
        c.person.id = id;
        StoredFaces faces;
        // A skipped person keeps distances of zero. They cannot win, because RankLbp leaves out
        // persons with a skip reason before scoring.
        if (ReadStoredFaces(store, id, faces, c.person.skipped))
            LbpMatcher::FaceDistances(LbpMatcher::Person(faces), probe, c.faceDistances);
        compared.push_back(c);
    }
    return compared;
}

void RankLbpReference(const PersonStore& store, const LbpProbe& probe,
                      const std::vector<LbpCompared>& compared, MatchResult& result) {
    std::vector<double> faceDistances;
    for (const LbpCompared& c : compared) {
        result.persons.push_back(c.person);
        // Skipped persons' distances go in as well: RankLbp finds a person's block by their place
        // in the list, and a gap would shift the blocks that follow.
        faceDistances.insert(faceDistances.end(), c.faceDistances.begin(), c.faceDistances.end());
    }
    result.rebuilt = static_cast<int>(result.persons.size());
    // The decision from every compared person's faces, read again.
    std::vector<int> ids;
    std::vector<LbpPerson> persons;
    for (const LbpCompared& c : compared) {
        StoredFaces faces;
        std::string problem;
        if (c.person.skipped.empty() && ReadStoredFaces(store, c.person.id, faces, problem)) {
            ids.push_back(c.person.id);
            persons.push_back(LbpMatcher::Person(faces));
        }
    }
    // The pointers are taken once persons has stopped growing, as push_back may move its elements.
    // Their order matches ids, so each id stands beside its own data.
    std::vector<const LbpPerson*> decided;
    for (const LbpPerson& p : persons) decided.push_back(&p);
    RankLbp(
        result, faceDistances,
        [&](std::size_t i) {
            StoredFaces faces;
            std::string problem;
            // Files that became unreadable since the first reading put the person infinitely far
            // away, as there is no longer a face to compare.
            if (!ReadStoredFaces(store, result.persons[i].id, faces, problem))
                return std::numeric_limits<double>::infinity();
            return LbpMatcher::TurnedDistance(LbpMatcher::Person(faces), probe);
        },
        FitLbpDecision(ids, decided));
}
