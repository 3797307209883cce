#include "common/TestVideo.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

void WriteVideo(const std::string& path, int count, double fps,
                const std::function<cv::Mat(int)>& frame) {
    const cv::Mat first = frame(0);
    cv::VideoWriter writer(path, cv::CAP_OPENCV_MJPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'),
                           fps, first.size());
    ASSERT_TRUE(writer.isOpened()) << path;
    writer.write(first);
    for (int n = 1; n < count; ++n) writer.write(frame(n));
}

cv::Mat PhotoOnGround(const cv::Mat& photo, double scale, cv::Point at) {
    cv::Mat ground(480, 640, CV_8UC3, cv::Scalar(128, 128, 128));
    cv::Mat scaled;
    cv::resize(photo, scaled, cv::Size(), scale, scale, cv::INTER_AREA);
    const cv::Rect place = cv::Rect(at, scaled.size()) & cv::Rect(0, 0, 640, 480);
    scaled(cv::Rect(place.tl() - at, place.size())).copyTo(ground(place));
    return ground;
}
