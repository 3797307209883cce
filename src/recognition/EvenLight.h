#pragma once

#include <opencv2/core.hpp>

// An 8-bit grey face with uneven light taken out, in the manner of Tan and Triggs (2010): gamma
// 0.2 (shadows lifted), a difference of Gaussians of 1 and 2 px (the slow shading of a side or
// centre light dropped, edges kept), contrast equalised and squashed by tanh into 8 bits.
cv::Mat EvenLight(const cv::Mat& face);
