/*
 * Renders float images as 8-bit ones through one shared pixel loop; values outside 0 to 255 wrap
 * around instead of saturating.
 */
#include "face/EigenRendering.h"

namespace {

cv::Mat Render8(const cv::Mat& image, double factor) {
    CV_Assert(image.type() == CV_32FC1);
    cv::Mat rendered(image.size(), CV_8UC1);
    for (int y = 0; y < image.rows; ++y) {
        const float* in = image.ptr<float>(y);
        std::uint8_t* out = rendered.ptr<std::uint8_t>(y);
        for (int x = 0; x < image.cols; ++x) out[x] = WrapToByte(in[x] * factor);
    }
    return rendered;
}

}  // namespace

std::uint8_t WrapToByte(double value) {
    // Conversion to an unsigned type keeps the low bits, as the rendering wants.
    return static_cast<std::uint8_t>(static_cast<std::int32_t>(value));
}

cv::Mat RenderEigenFace8(const cv::Mat& eigenFace) {
    return Render8(eigenFace, kEigenRenderFactor);
}

cv::Mat RenderAverage8(const cv::Mat& average) { return Render8(average, 1.0); }
