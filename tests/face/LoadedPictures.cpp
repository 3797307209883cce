#include "LoadedPictures.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

void LoadedPictures::SetUp() {
    for (int k = 1; k <= CFaceTrain::kFaceCount; ++k) {
        const std::string path = m_dir.File("picture " + std::to_string(k) + ".jpg");
        // A gradient as well as a colour, so that pictures and their tiles are told apart.
        cv::Mat picture(600, 800, CV_8UC3, cv::Scalar(40 * k, 255 - 30 * k, 100));
        cv::rectangle(picture, cv::Rect(0, 0, 400, 300), cv::Scalar(10, 10, 10 * k), cv::FILLED);
        ASSERT_TRUE(cv::imwrite(path, picture));
        g_picturePaths[k - 1] = path;
        g_pictures[k - 1] = FromFile(k);
        cv::rectangle(g_pictures[k - 1], cv::Rect(300, 200, 120, 120), cv::Scalar(0, 0, 255), 3);
    }
}

void LoadedPictures::TearDown() {
    g_picturePaths = {};
    g_pictures = {};
}

cv::Mat LoadedPictures::FromFile(int picture) const {
    return cv::imread(g_picturePaths[picture - 1], cv::IMREAD_COLOR);
}
