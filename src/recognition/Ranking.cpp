/*
 * Picks the winner of a match from the persons' scores. ChooseBest works on scores already set,
 * while RankLbp first packs the distances of the persons not skipped, has them scored together and
 * writes the scores back through the packed places. Both lower bestScore and bestId in result,
 * which must come in with no best named yet.
 */
#include "recognition/Ranking.h"

#include <vector>

#include "recognition/LbpScores.h"

void ChooseBest(MatchResult& result) {
    for (const MatchResult::Person& person : result.persons) {
        if (person.skipped.empty() && person.score < result.bestScore) {
            result.bestScore = person.score;
            result.bestId = person.id;
        }
    }
}

void RankLbp(MatchResult& result, std::span<const double> faceDistances,
             const std::function<double(std::size_t)>& turnedDistance,
             const LbpDecision& decision) {
    std::vector<double> comparedFaces;
    std::vector<std::size_t> places;  // of the persons compared, in result.persons
    for (std::size_t i = 0; i < result.persons.size(); ++i) {
        if (!result.persons[i].skipped.empty()) continue;
        const std::span<const double> faces = FacesOf(faceDistances, i);
        comparedFaces.insert(comparedFaces.end(), faces.begin(), faces.end());
        places.push_back(i);
    }
    const std::vector<double> scores =
        LbpScores(comparedFaces, kFacesPerPerson,
                  [&](std::size_t compared) { return turnedDistance(places[compared]); });
    // Starts at the threshold, so a second person at or above it is not named. With a threshold of
    // 10 and scores 8, 5 and 6, 8 leads first, 5 takes over and makes 8 the runner-up, then 6
    // replaces 8.
    double runnerUp = decision.threshold;
    for (std::size_t compared = 0; compared < places.size(); ++compared) {
        MatchResult::Person& person = result.persons[places[compared]];
        person.score = scores[compared];
        person.strangerShare = decision.StrangerShare(person.score);
        if (person.score >= decision.threshold) continue;
        if (person.score < result.bestScore) {
            if (result.bestId != 0) {
                runnerUp = result.bestScore;
                result.nearlyAsCloseId = result.bestId;
            }
            result.bestScore = person.score;
            result.bestId = person.id;
        } else if (person.score < runnerUp) {
            runnerUp = person.score;
            result.nearlyAsCloseId = person.id;
        }
    }
}
