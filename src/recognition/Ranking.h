#pragma once

#include <cstddef>
#include <functional>
#include <span>

#include "recognition/FaceDots.h"
#include "recognition/LbpDecision.h"
#include "recognition/MatchResult.h"

// How the compared persons of a run are ranked and the best one named, the same whichever path
// compared them (the engine's kept gallery or the one-at-a-time reference).

// The eigen method: the lowest score wins, strictly below the best so far, so among equal scores
// the first person in row order; a score of kNoMatchScore or more never wins. Skipped persons
// take no part.
void ChooseBest(MatchResult& result);

// The lbp method: turns the face distances of the persons compared (kFacesPerPerson for each of
// result.persons, in their order) into the method's scores (LbpScores; turnedDistance(i)
// gives result.persons[i]'s distance from the turned test face) and names the lowest one below
// the decision's threshold, and the nearest other one below it as nearly as close.
void RankLbp(MatchResult& result, std::span<const double> faceDistances,
             const std::function<double(std::size_t)>& turnedDistance, const LbpDecision& decision);

// The distances of person i's faces, among every person's.
template <typename Distance>
std::span<Distance> FacesOf(std::span<Distance> faceDistances, std::size_t i) {
    return faceDistances.subspan(i * kFacesPerPerson, kFacesPerPerson);
}
