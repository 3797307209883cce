#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "face/CaptureSource.h"
#include "face/FaceFormat.h"

// A frame that shows exactly one face, as the picker weighs it.
struct FaceFrame {
    CaptureFrame frame;      // as the source gave it
    cv::Rect face;           // in the picture that was searched
    double sharpness = 0;    // variance of the Laplacian over the face
    cv::Mat normalisedFace;  // 100 x 100, 8-bit grey, cut as enrolment cuts it
};

// Picks the six frames of an enrolment from frames offered one after another: the length to
// cover is split into six equal spans and each span gives its sharpest frame, so the frames are
// spread over the time and with it over the face's positions. A span without frames is made up
// from the others' next sharpest. No frame is taken whose face is identical to one already
// taken, and the six must pass the rule that refuses faces too much alike to compare with.
class FramePicker {
public:
    static constexpr int kFrameCount = kFacesPerPerson;

    // Frames after `seconds` count to the last span.
    explicit FramePicker(double seconds);

    void Offer(FaceFrame frame);

    // The six frames in the order of the source, or none, with the reason in *problem*.
    std::vector<FaceFrame> Pick(std::string& problem) const;

private:
    // The sharpest frames of each span, sharpest first: enough for one span to give all six.
    std::vector<std::vector<FaceFrame>> m_spans;
    double m_seconds;
};
