#include "recognition/AlreadyEnrolled.h"

#include <map>

#include <opencv2/imgproc.hpp>

#include "recognition/RecognizeEngine.h"

int AlreadyEnrolledAs(const FileLocations& locations, std::span<const cv::Mat> faces) {
    CRecognizeEngine engine;
    engine.m_cascadePath = locations.cascadePath;
    engine.m_dbPath = locations.dbPath;
    engine.m_imagesPath = locations.imagesPath;
    engine.m_cachePath = locations.cachePath;
    engine.m_method = MatchMethod::Lbp;
    if (!engine.OpenProblem().empty()) return 0;
    std::map<int, std::size_t> named;
    for (const cv::Mat& face : faces) {
        cv::Mat grey = face;
        if (face.channels() == 3) cv::cvtColor(face, grey, cv::COLOR_BGR2GRAY);
        const MatchResult result = engine.FindBestMatch(grey);
        if (result.cancelled) return 0;
        if (result.bestId != 0) ++named[result.bestId];
    }
    for (const auto& [id, count] : named)
        if (2 * count > faces.size()) return id;
    return 0;
}
