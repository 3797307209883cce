// Arbitrary bytes as a photograph: decoded as every photo is, then scaled and searched for faces
// with the real cascade, as enrolment and recognition do with a photo the operator names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <opencv2/core/utility.hpp>

#include "face/FaceDetector.h"
#include "face/ImageFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FaceDetector* const detector = [] {
        cv::setNumThreads(1);
        auto* loaded = new FaceDetector;
        if (!loaded->LoadCascade(ORVANTA_CASCADE)) std::abort();
        return loaded;
    }();
    const cv::Mat photo = DecodePhoto(std::vector<unsigned char>(data, data + size));
    if (photo.empty()) return 0;
    if (photo.type() != CV_8UC3) std::abort();
    cv::Mat picture = FaceDetector::ScaleImage(photo).clone();
    cv::Mat colourFace;
    const cv::Mat face = detector->DetectFace(picture, &colourFace);
    if (!face.empty() && face.size() != cv::Size(FaceDetector::kFaceSize, FaceDetector::kFaceSize))
        std::abort();
    return 0;
}
