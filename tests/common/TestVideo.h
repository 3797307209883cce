#pragma once

#include <functional>
#include <string>

#include <opencv2/core.hpp>

// Writes a Motion-JPEG AVI video of `count` frames at `fps` frames a second, frame n being
// frame(n) (8-bit, three channels, all of one size); fails the test when it cannot.
void WriteVideo(const std::string& path, int count, double fps,
                const std::function<cv::Mat(int)>& frame);

// A 640 x 480 frame: the photo scaled by `scale`, its top-left corner at `at` on a grey ground.
cv::Mat PhotoOnGround(const cv::Mat& photo, double scale, cv::Point at);

// Frame n of `count`: Grace Hopper's portrait moving across the frame and nearer.
cv::Mat MovingPersonFrame(int n, int count);
// Frame n: her portrait and its mirror image side by side, moving a pixel a frame.
cv::Mat TwoPersonsFrame(int n);
