#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <opencv2/core.hpp>

// The opt-in matcher: local binary pattern histograms. Each stored face (100 x 100 grey) becomes
// one vector: the face without its outlined rim is cut into a grid of cells, each cell gives a
// histogram of uniform 8-neighbour patterns (neighbours 2 px away), normalised to sum 1 and
// square-rooted, so that Euclidean distances between cells are Hellinger distances of their
// histograms. Two faces are as far apart as their cells are, leaving out the cells that differ
// most: a hand, a scarf or a shadow over part of the face then costs little. A person is as far
// from a test face as the nearest of their six stored faces.
//
// Distances alone do not say whether the nearest person is the right one: a blurred or badly lit
// face is far from everybody. A person's score is therefore their distance against how far the
// test face is from the other persons' stored faces: over the median of those faces' distances
// less half their standard deviation, that is over where the nearer of them lie for this face (a
// fixed typical distance when nobody else is enrolled). Each of the others' six faces counts, so
// that a small gallery still gives a steady reference. The nearest person is named only when
// that score is below the gallery's own threshold (LbpDecision): where its stored faces, scored
// as strangers' photos, show that few strangers would come.
//
// A head held a little aslant is still far from its own stored faces, so the persons nearest the
// test face are also compared with the test face turned a few degrees each way, and the nearer
// distance counts; the reference stays that of the face as it is.
//
//     const LbpProbe probe = LbpMatcher::Probe(testFace);
//     for (...) LbpMatcher::FaceDistances(cachedPerson, probe.face, personsFaceDistances);
//     const std::vector<double> scores = LbpScores(
//         faceDistances, kFacesPerPerson,
//         [&](std::size_t i) { return LbpMatcher::TurnedDistance(person[i], probe); });
//     // the lowest score below FitLbpDecision(persons).threshold names its person
//
// Everything a person needs is computed from their stored faces alone, so persons are compared
// independently and can be cached one by one.
struct LbpSettings {
    int rim = 4;   // pixels cut from each edge: the inner part of the detector's red outline
    int grid = 7;  // cells per side
    int radius = 2;
    int secondRadius = 0;     // a second ring of neighbours, its histograms beside the first's
    bool overlap = false;     // cells twice as large, overlapping their neighbours by half
    double centre = 1.0;      // weight of the inner cells (the outer ring of cells has weight 1)
    int trim = 10;            // cells with the largest differences left out of a distance
    double turn = 5.0;        // degrees the test face is also turned each way
    int turnedPersons = 20;   // the persons nearest the test face compared with it turned
    bool photometric = true;  // faces evened out for light first (EvenLight)
};

using LbpFeatures = std::vector<float>;

// A test face's vectors: as it is, and turned each way (none when the settings turn it by 0).
struct LbpProbe {
    LbpFeatures face;
    std::vector<LbpFeatures> turned;
};

// A person's stored faces as kept: each one's vector packed (LbpPacking.h), a quarter of its
// floats' size, and compared as it is.
struct LbpPerson {
    std::vector<std::vector<std::uint8_t>> faces;  // one packed vector per stored face
};

class LbpMatcher {
public:
    // The 8-bit pattern of every pixel of an 8-bit grey face at least `radius` from its
    // edge, its neighbours on the circle read by bilinear interpolation as warpAffine reads them.
    static cv::Mat Patterns(const cv::Mat& face, int radius);
    // The vector of one 8-bit grey face.
    static LbpFeatures Features(const cv::Mat& face, const LbpSettings& settings = {});
    // The distance of two vectors made with the same settings.
    static double FeatureDistance(const LbpFeatures& face, const LbpFeatures& probe,
                                  const LbpSettings& settings = {});
    static LbpPerson Person(std::span<const cv::Mat> faces, const LbpSettings& settings = {});
    static LbpProbe Probe(const cv::Mat& testFace, const LbpSettings& settings = {});
    // The distance of the test face's vector from each of the person's faces (made with the same
    // settings), in their order; `out` has one place per face.
    static void FaceDistances(const LbpPerson& person, const LbpFeatures& probe,
                              std::span<double> out, const LbpSettings& settings = {});
    // The nearest of those: the person's distance.
    static double Distance(const LbpPerson& person, const LbpFeatures& probe,
                           const LbpSettings& settings = {});
    // The same for the nearest of the turned test faces; infinite when there are none.
    static double TurnedDistance(const LbpPerson& person, const LbpProbe& probe,
                                 const LbpSettings& settings = {});
};
