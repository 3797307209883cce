#include "recognition/StoredFaces.h"

#include <opencv2/imgproc.hpp>

#include "face/FaceDetector.h"

bool ReadStoredFaces(const PersonStore& store, int id, StoredFaces& faces, std::string& problem,
                     PersonStore::Decoder decode) {
    constexpr int kSize = FaceDetector::kFaceSize;
    for (int f = 0; f < PersonStore::kFaceCount; ++f) {
        const std::string path = store.ColourFacePath(id, f);
        const cv::Mat loaded = store.ReadImage(path, decode);
        if (loaded.empty()) {
            problem = "cannot read " + path;
            return false;
        }
        if (loaded.size() != cv::Size(kSize, kSize)) {
            problem = "expected a 100 x 100 face in " + path + ", got " +
                      std::to_string(loaded.cols) + " x " + std::to_string(loaded.rows);
            return false;
        }
        cv::cvtColor(loaded, faces[f], cv::COLOR_BGR2GRAY);
    }
    return true;
}
