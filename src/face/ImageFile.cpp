#include "face/ImageFile.h"

#include <opencv2/imgcodecs.hpp>

bool WriteImageFile(const std::string& path, const cv::Mat& image) {
    try {
        return cv::imwrite(path, image);
    } catch (const cv::Exception&) {
        return false;
    }
}

cv::Mat ReadPhoto(const std::string& path) {
    try {
        return cv::imread(path, cv::IMREAD_COLOR);
    } catch (const cv::Exception&) {
        return {};
    }
}
