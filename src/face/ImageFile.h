#pragma once

#include <string>

#include <opencv2/core.hpp>

// Writes an image file, its format chosen by the name's ending. False when it could not be
// written, whether OpenCV reports that or throws.
bool WriteImageFile(const std::string& path, const cv::Mat& image);

// Reads a photograph in 8-bit colour. Empty when it cannot be read, whether OpenCV reports that
// or throws. Every photograph the operator names, and every stored image, is read through here.
cv::Mat ReadPhoto(const std::string& path);
