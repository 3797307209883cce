#pragma once

#include <array>
#include <vector>

#include <opencv2/core.hpp>

#include "persons/PersonStore.h"
#include "recognition/FaceDots.h"
#include "recognition/LbpMatcher.h"
#include "recognition/MatchResult.h"

// The reference paths of matching: every person's stored faces read from their files and
// compared one person after another, nothing kept. They give what CRecognizeEngine::
// FindBestMatch gives (the eigen method within rounding, the lbp method exactly), slowly; the
// tests and the benches check the fast paths against them.
//
//     PersonStore store(db, imagesPath);
//     const MatchResult expected = FindBestMatchReference(store, testFace);
//
// Database failures leave as DbException, as from the engine.

// The eigen method: every person's eigen space rebuilt from the stored faces (RebuildSpace) and
// the test face (100 x 100, 8-bit grey) scored in it; empty when the test face is.
MatchResult FindBestMatchReference(PersonStore& store, const cv::Mat& testFace);
// The rebuild's scores of the given persons, in their order.
std::vector<MatchResult::Person> ScoreReference(const PersonStore& store, const cv::Mat& testFace,
                                                const std::vector<int>& ids);

// The lbp method, the same way; empty when the test face is.
MatchResult FindBestMatchLbpReference(PersonStore& store, const cv::Mat& testFace);
// A person as the one-at-a-time lbp comparison leaves them: their result (the score not yet set)
// and their faces' distances from the test face as it is.
struct LbpCompared {
    MatchResult::Person person;
    std::array<double, kFacesPerPerson> faceDistances{};
};
// The given persons (in their order) compared that way.
std::vector<LbpCompared> LbpDistancesReference(const PersonStore& store, const LbpFeatures& probe,
                                               const std::vector<int>& ids);
// RankLbp for persons compared that way, into result's persons, the nearest persons' faces read
// again to compare them with the turned test face.
void RankLbpReference(const PersonStore& store, const LbpProbe& probe,
                      const std::vector<LbpCompared>& compared, MatchResult& result);
