#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/objdetect.hpp>

#include "face/FaceFormat.h"

// The pipeline that turns a photograph into a normalised face: scale down, find the faces with
// the frontal-face cascade, outline them, cut out the first one. The trainer and the Recognize
// dialog both go through it.
class FaceDetector {
public:
    static constexpr int kMaxWidth = 800;
    static constexpr int kMaxHeight = 600;
    static constexpr int kFaceSize = kFaceSide;
    static constexpr double kScaleFactor = 1.1;
    static constexpr int kMinNeighbours = 2;
    static constexpr int kMinFaceSize = 40;

    // A picture wider than 800 and taller than 600 becomes a new 800 x 600 image (aspect not
    // kept); any other picture is returned as it is.
    static cv::Mat ScaleImage(const cv::Mat& picture);
    // The photo scaled to fit within 800 x 600 with its proportions kept; a photo that fits is
    // returned as it is.
    static cv::Mat ScaleKeepingProportions(const cv::Mat& photo);

    // A photo made ready for the search: the picture ScaleImage gives and, where that changed
    // the photo's proportions (squeezing a portrait photo hides its face from the cascade), the
    // photo scaled with them kept, to be searched when the first shows no face. Both are the
    // caller's own to draw into.
    struct ScaledPhoto {
        cv::Mat picture;
        cv::Mat keptProportions;  // empty where ScaleImage kept them
    };
    static ScaledPhoto ScalePhoto(const cv::Mat& photo);

    // The picture that was searched and the faces found in it.
    struct PictureFaces {
        cv::Mat picture;
        std::vector<cv::Rect> faces;
    };

    // What the operator is told when the cascade file gives no cascade.
    static constexpr const char* kCascadeError = "ERROR: Could not load Haar classifier cascade";

    // Loads the cascade. False when the file gives none; the caller tells the operator
    // kCascadeError.
    bool LoadCascade(const std::string& cascadePath);

    // The cascade file's content, so that several detectors load from one reading of the file;
    // empty when it cannot be read.
    static std::string ReadCascadeFile(const std::string& cascadePath);
    // Loads the cascade from the file's content. False when it holds none; the operator is not
    // told, so that a caller with several detectors tells it once.
    bool LoadCascadeContent(const std::string& content);

    // The faces in an 8-bit three-channel picture, always in the order a single-threaded scan of
    // the detector gives them, however many threads the detector uses.
    std::vector<cv::Rect> FindFaces(const cv::Mat& picture);
    // The faces of the scaled photo's picture or, where it has none and its kept-proportions
    // picture has some, those, with the picture they were found in.
    PictureFaces FindFaces(const ScaledPhoto& photo);

    // Window sizes from min to max, both included.
    struct WindowRange {
        cv::Size min;
        cv::Size max;
    };
    // Splits the window sizes the detector tries on a picture of the given size (the cascade's
    // window grown by the scale factor, from kMinFaceSize up to the picture's size) into one
    // range per scale level, smallest first. The raw candidates of the ranges together are exactly
    // those of one search over all sizes. Empty when the picture is smaller than any window.
    std::vector<WindowRange> WindowRanges(cv::Size picture) const;
    // The raw (ungrouped) candidates in an 8-bit picture whose window size lies in the range,
    // found without the detector's own threads when called from inside a parallel loop.
    std::vector<cv::Rect> FindCandidates(const cv::Mat& picture, const WindowRange& range);
    // Puts raw candidates into the single-threaded scan order and groups them as the detector
    // does, so the faces do not depend on the order in which threads found them.
    static std::vector<cv::Rect> GroupCandidates(std::vector<cv::Rect> candidates);

    // Draws a red outline around every face into the picture and returns the normalised face
    // (100 x 100, 8-bit grey) of the first one, or an empty image when there is none. The colour
    // face, when asked for, is copied into *colourFace.
    static cv::Mat OutlineAndCut(cv::Mat& picture, const std::vector<cv::Rect>& faces,
                                 cv::Mat* colourFace);

    // FindFaces, then OutlineAndCut.
    cv::Mat DetectFace(cv::Mat& picture, cv::Mat* colourFace);

private:
    // Searches one picture at a time: it keeps the picture's data while it searches.
    cv::CascadeClassifier m_cascade;
};
