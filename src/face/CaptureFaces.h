#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "face/CaptureSource.h"
#include "face/FaceDetector.h"
#include "face/FaceSearch.h"
#include "face/FramePicker.h"

// How long a camera is watched for an enrolment, and the length over which the frames of a video
// that states none are spread.
inline constexpr double kCaptureSeconds = 6;
// The frames an enrolment searches in each second of the source, at most: enough for each sixth
// of the time to offer several, at a fraction of the work of searching every frame.
inline constexpr double kEnrolFramesPerSecond = 5;

// Reads frames from the opened source and searches them as photos are searched
// (FaceDetector::ScalePhoto, then FaceSearch::FindPhotoFaces), several at once on all workers:
// the first frame of every `interval` seconds of the source (every frame for 0). Hands each
// frame searched, with the picture searched and its faces, to `each` in the source's order,
// until `each` returns false, the source gives no more or maxFrames were searched. Needs a
// loaded search; the source's Problem tells whether it failed.
void SearchFrames(
    CaptureSource& source, FaceSearch& search, double interval, int maxFrames,
    const std::function<bool(const CaptureFrame&, FaceDetector::PictureFaces&)>& each);

// What the frames of an enrolment capture showed.
struct CapturedFrames {
    std::vector<FaceFrame> frames;  // the six picked, in the source's order; empty when not
    std::string problem;            // why not, naming the source
    int searched = 0;               // frames searched
    int oneFace = 0;                // of them, with exactly one face
    int severalFaces = 0;           // with more than one
};

// Reads a video file to its end, a camera for kCaptureSeconds, searches kEnrolFramesPerSecond of
// its frames and picks the six frames of an enrolment (FramePicker) from those with exactly one
// face.
CapturedFrames CaptureEnrolmentFrames(CaptureSource& source, FaceSearch& search);

// The name the frame files of a capture start with: the video's, or the camera's with the time
// (UTC, to the second), so that one capture never overwrites another's frames. A plain file name
// either way, never a path.
std::string CaptureStem(const CaptureSource& source);

// Writes the frame as a PNG file (lossless, so that loading it finds the same faces) named
// <stem>-frame<N>.png into the folder, created when missing. The path; empty with the reason in
// *problem* when it could not be written.
std::string WriteCapture(const CaptureFrame& frame, const std::filesystem::path& folder,
                         const std::string& stem, std::string& problem);
// WriteCapture for each frame. The paths, in the frames' order; empty with the reason in
// *problem* when one could not be written.
std::vector<std::string> WriteCaptures(const std::vector<FaceFrame>& frames,
                                       const std::filesystem::path& folder, const std::string& stem,
                                       std::string& problem);
