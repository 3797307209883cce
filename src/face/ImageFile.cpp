#include "face/ImageFile.h"

#include <opencv2/imgcodecs.hpp>

bool WriteImageFile(const std::string& path, const cv::Mat& image) {
    try {
        return cv::imwrite(path, image);
    } catch (const cv::Exception&) {
        return false;
    }
}
