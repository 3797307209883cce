#include "face/ImageFile.h"

#include <fstream>
#include <iterator>

#include <opencv2/imgcodecs.hpp>

bool WriteImageFile(const std::string& path, const cv::Mat& image) {
    try {
        return cv::imwrite(path, image);
    } catch (const cv::Exception&) {
        return false;
    }
}

cv::Mat DecodePhoto(const std::vector<unsigned char>& bytes) {
    if (bytes.empty())
        return {};
    try {
        return cv::imdecode(bytes, cv::IMREAD_COLOR);
    } catch (const cv::Exception&) {
        return {};
    }
}

cv::Mat ReadPhoto(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return {};
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(file),
                                           std::istreambuf_iterator<char>()};
    if (file.bad())
        return {};
    return DecodePhoto(bytes);
}
