#pragma once

#include <span>
#include <vector>

#include <opencv2/core.hpp>

// The opt-in matcher: local binary pattern histograms. Each stored face (100 x 100 grey) becomes
// one vector: the face without its outlined rim is cut into a grid of cells, each cell gives a
// histogram of uniform 8-neighbour patterns, normalised to sum 1 and square-rooted, so that the
// plain Euclidean distance between two vectors is the Hellinger distance of the histograms. A
// person is as far from a test face as the nearest of their six stored faces.
//
// Distances alone do not say whether the nearest person is the right one: faces in poor light
// are far from everybody. A person's score is therefore their distance relative to the nearest
// other person's (or to a fixed distance when nobody else is that near), and the nearest person
// is named only when that score is below the threshold.
//
//     const LbpFeatures probe = LbpMatcher::Features(testFace);
//     for (...) distances.push_back(LbpMatcher::Distance(cachedPerson, probe));
//     const std::vector<double> scores = LbpMatcher::RelativeScores(distances);
//     // the lowest score below LbpMatcher::kThreshold names its person; otherwise nobody
//
// Everything a person needs is computed from their stored faces alone, so persons are compared
// independently and can be cached one by one.
struct LbpSettings {
    int rim = 4;   // pixels cut from each edge: the inner part of the detector's red outline
    int grid = 7;  // cells per side
    int radius = 1;
};

using LbpFeatures = std::vector<float>;

struct LbpPerson {
    std::vector<LbpFeatures> faces;  // one vector per stored face
};

class LbpMatcher {
public:
    // The nearest person is named only when their score is below this: nobody matched otherwise.
    static constexpr double kThreshold = 0.95;
    // Distances are compared with the nearest other person's, but never with more than this.
    static constexpr double kReferenceDistance = 5.5;

    // The vector of one 8-bit grey face.
    static LbpFeatures Features(const cv::Mat& face, const LbpSettings& settings = {});
    static LbpPerson Person(std::span<const cv::Mat> faces, const LbpSettings& settings = {});
    // Distance of the test face's vector to the nearest of the person's faces.
    static double Distance(const LbpPerson& person, const LbpFeatures& probe);
    // Each distance over the nearest of the others (or kReferenceDistance, if smaller).
    static std::vector<double> RelativeScores(const std::vector<double>& distances);
};
