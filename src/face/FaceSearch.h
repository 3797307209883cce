#pragma once

#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "face/FaceDetector.h"

// Finds the faces in several pictures at once. Every scale level of every picture is a task of
// its own, handed to whichever worker is free, costliest first, so that all cores are busy
// however the work is spread over the pictures; a picture's levels are searched as soon as that
// picture is there, while others are still awaited. The faces of each picture are exactly those
// FaceDetector::FindFaces finds in it. Usage:
//     FaceSearch search;
//     if (search.Load(FaceDetector::ReadCascadeFile(path))) faces = search.FindFaces(pictures);
class FaceSearch {
public:
    FaceSearch() = default;
    // Hands the detectors on to the next search loaded from the same content.
    ~FaceSearch();
    FaceSearch(const FaceSearch&) = delete;
    FaceSearch& operator=(const FaceSearch&) = delete;

    // Loads one detector per worker thread from the cascade file's content, all at once (a
    // detector searches one picture at a time), or takes over those of an earlier search that
    // were loaded from the same content. False when the content holds no cascade; the operator
    // is not told, so that the caller tells it in its place among its messages.
    bool Load(const std::string& cascadeContent);

    // The faces in each 8-bit three-channel picture, in the order FaceDetector::FindFaces gives
    // them. Needs a successful Load. An exception in a worker is rethrown here.
    std::vector<std::vector<cv::Rect>> FindFaces(const std::vector<cv::Mat>& pictures);
    // The same for pictures still being made: picture(i), for i below count, gives picture i
    // and may wait until it is there; it is called once for each, from the workers, in order.
    // An empty picture has no faces.
    std::vector<std::vector<cv::Rect>> FindFaces(
        std::size_t count, const std::function<cv::Mat(std::size_t)>& picture);
    // The faces of scaled photos still being made, with the pictures they were found in, as
    // FaceDetector::FindFaces finds them in each: the kept-proportions pictures of the photos
    // without a face in their first picture are searched once all first pictures have been.
    std::vector<FaceDetector::PictureFaces> FindPhotoFaces(
        std::size_t count, const std::function<FaceDetector::ScaledPhoto(std::size_t)>& photo);

private:
    std::string m_cascadeContent;
    std::vector<FaceDetector> m_workers;
};
