#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "recognition/LbpMatcher.h"

// How the lbp distances of one test face become the persons' scores (lower is nearer): each
// person's distance over where the other persons' stored faces lie for this face (LbpMatcher.h).

// What the others' reference typically is, for a gallery of one (the median over real faces'
// test photos against ten other persons).
inline constexpr double kLbpReferenceDistance = 4.09;

// faceDistances holds facesPerPerson distances for each person, person after person. Each
// person's distance (the nearest of their faces) over the other persons' faces' median distance
// less half their standard deviation, but at least half their median (kLbpReferenceDistance when
// there are no others).
std::vector<double> LbpRelativeScores(std::span<const double> faceDistances,
                                      std::size_t facesPerPerson);
// The scores of the persons at these face distances from the test face as it is: their relative
// scores, where each of the settings' turnedPersons nearest persons (the lower index first among
// equals) scores by turnedDistance(index) instead when that is nearer, over the same reference.
// turnedDistance is called for those persons only, one after another.
std::vector<double> LbpScores(std::span<const double> faceDistances, std::size_t facesPerPerson,
                              const std::function<double(std::size_t)>& turnedDistance,
                              const LbpSettings& settings = {});
