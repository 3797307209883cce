#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

// The factor that lifts an eigenface's small values into the range of an 8-bit pixel.
inline constexpr float kEigenRenderFactor = 10000.0f;

// The low 8 bits of the value truncated toward zero: -1.5 gives 255, 300.7 gives 44.
std::uint8_t WrapToByte(double value);

// 8-bit renderings (one channel) of 32-bit float images, pixel by pixel with WrapToByte: an
// eigenface after multiplying by kEigenRenderFactor, the average as it is. The product is taken
// exactly (in double), so a value just below an integer stays below it: the float nearest 0.03
// renders as 299, not as the 300 a float product would round to.
cv::Mat RenderEigenFace8(const cv::Mat& eigenFace);
cv::Mat RenderAverage8(const cv::Mat& average);
