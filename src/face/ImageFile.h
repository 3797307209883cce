#pragma once

#include <string>

#include <opencv2/core.hpp>

// Writes an image file, its format chosen by the name's ending. False when it could not be
// written, whether OpenCV reports that or throws.
bool WriteImageFile(const std::string& path, const cv::Mat& image);
