/*
 * Pastes a scaled photo onto a grey ground to make frames and writes frame sequences to a video
 * file. The frame functions depend on their arguments alone, so WriteVideo can ask for frames by
 * number.
 */
#include "common/TestVideo.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

void WriteVideo(const std::string& path, int count, double fps,
                const std::function<cv::Mat(int)>& frame) {
    // The writer needs the frame size, so frame 0 is made first; it is written even when count is
    // 0.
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
    // Clips the photo to the frame: 100 columns placed at x = -10 leave a width of 90 from column
    // 0, read from photo column 10.
    const cv::Rect place = cv::Rect(at, scaled.size()) & cv::Rect(0, 0, 640, 480);
    scaled(cv::Rect(place.tl() - at, place.size())).copyTo(ground(place));
    return ground;
}

namespace {

const cv::Mat& Grace() {
    static const cv::Mat photo = cv::imread(std::string(ORVANTA_TEST_DATA) + "/grace_hopper.jpg");
    return photo;
}

}  // namespace

cv::Mat MovingPersonFrame(int n, int count) {
    // The max avoids a division by zero for a single frame. With n = 2 of 5, t is 0.5: scale 0.68
    // at (150, 20).
    const double t = double(n) / std::max(count - 1, 1);
    return PhotoOnGround(Grace(), 0.62 + 0.12 * t, {int(20 + 260 * t), int(30 - 20 * t)});
}

cv::Mat TwoPersonsFrame(int n) {
    cv::Mat ground = PhotoOnGround(Grace(), 0.5, {10 + n, 60});
    cv::Mat mirrored;
    cv::flip(ground, mirrored, 1);
    mirrored(cv::Rect(320, 0, 320, 480)).copyTo(ground(cv::Rect(320, 0, 320, 480)));
    return ground;
}
