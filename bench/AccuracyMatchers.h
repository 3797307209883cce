#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "face/FaceFormat.h"

// One enrolled person as the program stored them: the id and the six stored colour faces read
// back and turned grey, exactly as recognition reads them.
struct GalleryPerson {
    int id = 0;
    std::array<cv::Mat, kFacesPerPerson> faces;
};

// A matcher on the bench: trained on the gallery's stored faces, it gives every gallery person a
// score for a test face (lower is nearer) and says at which best score it reports a match.
class AccuracyMatcher {
public:
    virtual ~AccuracyMatcher() = default;
    virtual std::string Name() const = 0;
    // The working folder is the one the gallery was enrolled into (its cascade path).
    virtual void Train(const std::vector<GalleryPerson>& gallery,
                       const std::string& cascadePath) = 0;
    // One score per gallery person, in gallery order. Safe to call from several threads.
    virtual std::vector<double> Scores(const cv::Mat& probe) const = 0;
    // A match is reported when the best score is below this. None: the matcher has no threshold
    // of its own and the bench uses the equal-error threshold of the run.
    virtual std::optional<double> Threshold() const = 0;
};

// the eigenface score, from each person's own eigen space as the recognition engine rebuilds
// it (the spaces are built once per run, not per test face).
std::unique_ptr<AccuracyMatcher> MakeEigenScoreMatcher();
// Distance from each person's face space: the part of the test face their five eigenfaces
// cannot reconstruct.
std::unique_ptr<AccuracyMatcher> MakeFaceSpaceMatcher();
// OpenCV's recognisers, trained on all stored faces with the person as the label: "lbph",
// "fisher", "eigen" (every stored face in one shared space).
std::unique_ptr<AccuracyMatcher> MakeOpenCvMatcher(const std::string& kind);
// The opt-in matcher; `variant` names a candidate setting for the comparison ("" for the one the
// program uses).
std::unique_ptr<AccuracyMatcher> MakeLbpMatcher(const std::string& variant = "");
