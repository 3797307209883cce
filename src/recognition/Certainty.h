#pragma once

#include <string>

// How sure an lbp answer is, in the words the operator reads, from the estimated share of
// strangers' photos that would score as low in this gallery (MatchResult::Person::strangerShare).
// The bands, stated here only:
//   high    fewer than 1 stranger in 1,000 comes this near
//   medium  fewer than 1 in 200
//   low     any nearer share; a person is named only below 1 in 100 (LbpDecision's false-match
//           rate) unless a gallery of look-alikes raised the threshold, so "low" is a narrow
//           answer or the nearest person of "nobody matched"
enum class Certainty { High, Medium, Low };

inline constexpr double kHighCertaintyShare = 0.001;
inline constexpr double kMediumCertaintyShare = 0.005;

Certainty CertaintyOf(double strangerShare);
// "high", "medium" or "low".
std::string CertaintyWord(Certainty certainty);
