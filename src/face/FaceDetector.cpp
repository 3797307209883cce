#include "face/FaceDetector.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <tuple>

#include <opencv2/imgproc.hpp>

#include "platform/MessageBox.h"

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

bool FaceDetector::LoadCascade(const std::string& cascadePath) {
    bool loaded = false;
    try {
        loaded = m_cascade.load(cascadePath);
    } catch (const cv::Exception&) {
        // A file that is no cascade at all is as useless as a missing one.
    }
    if (!loaded) AfxMessageBox(kCascadeError);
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
    std::vector<cv::Rect> faces;
    m_cascade.detectMultiScale(picture, faces, kScaleFactor, 0, cv::CASCADE_DO_CANNY_PRUNING,
                               cv::Size(kMinFaceSize, kMinFaceSize));
    std::sort(faces.begin(), faces.end(), ScansBefore);
    cv::groupRectangles(faces, kMinNeighbours, kGroupEps);
    return faces;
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
        if (firstOutlined.empty()) firstOutlined = picture.clone();
    }

    cv::Mat colour;
    cv::resize(firstOutlined(faces.front()), colour, cv::Size(kFaceSize, kFaceSize), 0, 0,
               cv::INTER_LINEAR);
    if (colourFace) colour.copyTo(*colourFace);
    cv::Mat grey;
    cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
    return grey;
}
