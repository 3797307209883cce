#include "face/FaceDetector.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <tuple>

#include <opencv2/imgproc.hpp>

namespace {

// The detector's own grouping tolerance.
constexpr double kGroupEps = 0.2;

// The order in which one thread scans: window size (one per scale, growing), then row, then
// column.
bool ScansBefore(const cv::Rect& a, const cv::Rect& b) {
    return std::tie(a.width, a.height, a.y, a.x) < std::tie(b.width, b.height, b.y, b.x);
}

}  // namespace

cv::Mat FaceDetector::ScaleImage(const cv::Mat& picture) {
    if (picture.cols > kMaxWidth && picture.rows > kMaxHeight) {
        cv::Mat scaled;
        cv::resize(picture, scaled, cv::Size(kMaxWidth, kMaxHeight), 0, 0, cv::INTER_LINEAR);
        return scaled;
    }
    return picture;
}

cv::Mat FaceDetector::ScaleKeepingProportions(const cv::Mat& photo) {
    const double scale = std::min(double(kMaxWidth) / photo.cols, double(kMaxHeight) / photo.rows);
    if (scale >= 1) return photo;
    const cv::Size size(std::clamp(cvRound(photo.cols * scale), 1, kMaxWidth),
                        std::clamp(cvRound(photo.rows * scale), 1, kMaxHeight));
    cv::Mat scaled;
    cv::resize(photo, scaled, size, 0, 0, cv::INTER_AREA);
    return scaled;
}

FaceDetector::ScaledPhoto FaceDetector::ScalePhoto(const cv::Mat& photo) {
    ScaledPhoto scaled{ScaleImage(photo).clone(), {}};
    if (scaled.picture.cols * photo.rows != scaled.picture.rows * photo.cols)
        scaled.keptProportions = ScaleKeepingProportions(photo);
    return scaled;
}

bool FaceDetector::LoadCascade(const std::string& cascadePath) {
    bool loaded = false;
    try {
        loaded = m_cascade.load(cascadePath);
    } catch (const cv::Exception&) {
        // A file that is no cascade at all is as useless as a missing one.
    }
    return loaded;
}

std::string FaceDetector::ReadCascadeFile(const std::string& cascadePath) {
    std::ifstream file(cascadePath, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return file ? content.str() : std::string();
}

bool FaceDetector::LoadCascadeContent(const std::string& content) {
    if (content.empty()) return false;
    try {
        const cv::FileStorage storage(content, cv::FileStorage::READ | cv::FileStorage::MEMORY);
        return m_cascade.read(storage.getFirstTopLevelNode()) && !m_cascade.empty();
    } catch (const cv::Exception&) {
        // Text that is no cascade at all is as useless as a missing file.
        return false;
    }
}

std::vector<cv::Rect> FaceDetector::FindFaces(const cv::Mat& picture) {
    // Several threads push their candidates in the order they happen to finish, and grouping
    // keeps that order. Taking the raw candidates, putting them into the scan order and grouping
    // them as the detector does gives the single-threaded result at the multi-threaded speed.
    return GroupCandidates(
        FindCandidates(picture, {cv::Size(kMinFaceSize, kMinFaceSize), picture.size()}));
}

FaceDetector::PictureFaces FaceDetector::FindFaces(const ScaledPhoto& photo) {
    std::vector<cv::Rect> faces = FindFaces(photo.picture);
    if (faces.empty() && !photo.keptProportions.empty()) {
        std::vector<cv::Rect> kept = FindFaces(photo.keptProportions);
        if (!kept.empty()) return {photo.keptProportions, std::move(kept)};
    }
    return {photo.picture, std::move(faces)};
}

std::vector<FaceDetector::WindowRange> FaceDetector::WindowRanges(cv::Size picture) const {
    // The detector's own sequence: it stops at the first window larger than the picture
    // (rounding the factor as a double) and skips windows outside the wanted sizes (rounding it
    // as the float it keeps).
    const cv::Size window = m_cascade.getOriginalWindowSize();
    std::vector<cv::Size> sizes;
    for (double factor = 1;; factor *= kScaleFactor) {
        if (cvRound(window.width * factor) > picture.width ||
            cvRound(window.height * factor) > picture.height)
            break;
        const float kept = static_cast<float>(factor);
        const cv::Size size(cvRound(window.width * kept), cvRound(window.height * kept));
        if (size.width >= kMinFaceSize && size.height >= kMinFaceSize) sizes.push_back(size);
    }
    // Each range reaches up to just below the next level's window, the last one up to the
    // picture's size, so together they cover what one search covers; the first starts at the
    // smallest size wanted. No range has min == max unless that size is a level: the detector
    // would take the nearest level for it instead.
    std::vector<WindowRange> ranges;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const cv::Size min = i == 0 ? cv::Size(kMinFaceSize, kMinFaceSize) : sizes[i];
        const cv::Size max = i + 1 < sizes.size() ? sizes[i + 1] - cv::Size(1, 1) : picture;
        ranges.push_back({min, max});
    }
    return ranges;
}

std::vector<cv::Rect> FaceDetector::FindCandidates(const cv::Mat& picture,
                                                   const WindowRange& range) {
    // No grouping here (0 neighbours): the raw candidates are grouped once, all together.
    std::vector<cv::Rect> candidates;
    m_cascade.detectMultiScale(picture, candidates, kScaleFactor, 0, cv::CASCADE_DO_CANNY_PRUNING,
                               range.min, range.max);
    return candidates;
}

std::vector<cv::Rect> FaceDetector::GroupCandidates(std::vector<cv::Rect> candidates) {
    std::sort(candidates.begin(), candidates.end(), ScansBefore);
    cv::groupRectangles(candidates, kMinNeighbours, kGroupEps);
    return candidates;
}

cv::Mat FaceDetector::DetectFace(cv::Mat& picture, cv::Mat* colourFace) {
    return OutlineAndCut(picture, FindFaces(picture), colourFace);
}

cv::Mat FaceDetector::OutlineAndCut(cv::Mat& picture, const std::vector<cv::Rect>& faces,
                                    cv::Mat* colourFace) {
    if (faces.empty()) return {};

    const cv::Scalar red(0, 0, 255);
    cv::Mat firstOutlined;
    for (const cv::Rect& r : faces) {
        cv::rectangle(picture, r.tl(), r.br(), red, 3, cv::LINE_8);
        // The crop is taken with the first outline only, so it carries its inner part.
        if (firstOutlined.empty()) firstOutlined = picture(faces.front()).clone();
    }

    cv::Mat colour;
    cv::resize(firstOutlined, colour, cv::Size(kFaceSize, kFaceSize), 0, 0, cv::INTER_LINEAR);
    if (colourFace) colour.copyTo(*colourFace);
    cv::Mat grey;
    cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
    return grey;
}
