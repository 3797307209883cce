#include "recognition/AlreadyEnrolled.h"

#include <algorithm>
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
    // Each match costs a pass over the whole gallery: the faces stop being matched as soon as
    // the answer is known (a stranger's after half of them, usually).
    const std::size_t needed = faces.size() / 2 + 1;
    std::map<int, std::size_t> named;
    std::size_t most = 0;
    for (std::size_t f = 0; f < faces.size(); ++f) {
        cv::Mat grey = faces[f];
        if (grey.channels() == 3) cv::cvtColor(faces[f], grey, cv::COLOR_BGR2GRAY);
        const MatchResult result = engine.FindBestMatch(grey);
        if (result.cancelled) return 0;
        if (result.bestId != 0) {
            most = std::max(most, ++named[result.bestId]);
            if (most >= needed) return result.bestId;
        }
        if (most + (faces.size() - f - 1) < needed) return 0;  // nobody can reach it now
    }
    return 0;
}
