#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

// Writes an image file, its format chosen by the name's ending. False when it could not be
// written, whether OpenCV reports that or throws.
bool WriteImageFile(const std::string& path, const cv::Mat& image);

// Decodes a photograph held in memory into 8-bit colour. Empty when it cannot be decoded,
// whether OpenCV reports that or throws.
cv::Mat DecodePhoto(const std::vector<unsigned char>& bytes);

// Reads a photograph's bytes and decodes them with DecodePhoto. Empty when it cannot be read.
// Every photograph the operator names, and every stored image, is read through here.
cv::Mat ReadPhoto(const std::string& path);
