/*
 * Offer files each frame under its time span and keeps that span's list sorted and short, so
 * memory stays bounded however long the source runs. Pick chooses from those lists in two passes,
 * checks the choice and restores source order. It leaves the lists unchanged, so offering may go
 * on afterwards.
 */
#include "face/FramePicker.h"

#include <algorithm>

#include "face/EigenAnalysis.h"

namespace {

bool SameFace(const FaceFrame& a, const FaceFrame& b) {
    return cv::norm(a.normalisedFace, b.normalisedFace, cv::NORM_INF) == 0;
}

// The lower frame number wins a tie, which keeps the order repeatable.
bool Sharper(const FaceFrame& a, const FaceFrame& b) {
    return a.sharpness > b.sharpness ||
           (a.sharpness == b.sharpness && a.frame.number < b.frame.number);
}

}  // namespace

FramePicker::FramePicker(double seconds) : m_spans(kFrameCount), m_seconds(seconds) {}

void FramePicker::Offer(FaceFrame frame) {
    // With 12 seconds, a frame at 5 gives 5 / 12 * 6 = 2.5, so span 2; one at 12 gives 6, clamped
    // to 5.
    const int span = m_seconds > 0 ? std::clamp(int(frame.frame.seconds / m_seconds * kFrameCount),
                                                0, kFrameCount - 1)
                                   : 0;
    std::vector<FaceFrame>& kept = m_spans[span];
    kept.insert(std::upper_bound(kept.begin(), kept.end(), frame, Sharper), std::move(frame));
    if (kept.size() > std::size_t(kFrameCount)) kept.pop_back();
}

std::vector<FaceFrame> FramePicker::Pick(std::string& problem) const {
    std::vector<FaceFrame> picked;
    const auto take = [&](const FaceFrame& frame) {
        // True once full, so that the first pass leaves each remaining span at once.
        if (picked.size() == std::size_t(kFrameCount)) return true;
        for (const FaceFrame& p : picked)
            if (p.frame.number == frame.frame.number || SameFace(p, frame)) return false;
        picked.push_back(frame);
        return true;
    };
    // Each span's sharpest new face first, then the others by sharpness.
    for (const std::vector<FaceFrame>& span : m_spans)
        for (const FaceFrame& frame : span)
            if (take(frame)) break;
    std::vector<FaceFrame> rest;
    for (const std::vector<FaceFrame>& span : m_spans)
        rest.insert(rest.end(), span.begin(), span.end());
    std::sort(rest.begin(), rest.end(), Sharper);
    // Frames already picked are in rest too; take turns them down by number.
    for (const FaceFrame& frame : rest) take(frame);

    if (picked.size() < std::size_t(kFrameCount)) {
        problem = std::to_string(picked.size()) + " different frame" +
                  (picked.size() == 1 ? "" : "s") + " with exactly one face; " +
                  std::to_string(kFrameCount) + " are needed";
        return {};
    }
    std::vector<cv::Mat> faces;
    for (const FaceFrame& frame : picked) faces.push_back(frame.normalisedFace);
    // Six faces less their average span at most five dimensions, hence one eigenface fewer than
    // faces.
    if (TooMuchAlike(CalcEigenSpace(faces, kFrameCount - 1))) {
        problem = "the faces of the frames are too much alike to compare with";
        return {};
    }
    std::sort(picked.begin(), picked.end(), [](const FaceFrame& a, const FaceFrame& b) {
        return a.frame.number < b.frame.number;
    });
    return picked;
}
