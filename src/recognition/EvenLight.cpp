#include "recognition/EvenLight.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

cv::Mat EvenLight(const cv::Mat& face) {
    CV_Assert(face.type() == CV_8UC1);
    constexpr double kGamma = 0.2, kInner = 1.0, kOuter = 2.0, kAlpha = 0.1, kTau = 10.0;
    // The gamma of each of the 256 grey levels, looked up.
    static const cv::Mat gamma = [] {
        cv::Mat table(1, 256, CV_32F);
        for (int v = 0; v < 256; ++v)
            table.at<float>(v) = static_cast<float>(std::pow(v / 255.0, kGamma));
        return table;
    }();
    cv::Mat x;
    cv::LUT(face, gamma, x);
    cv::Mat inner, outer;
    cv::GaussianBlur(x, inner, cv::Size(), kInner, 0, cv::BORDER_REFLECT);
    cv::GaussianBlur(x, outer, cv::Size(), kOuter, 0, cv::BORDER_REFLECT);
    x = inner - outer;
    // Two passes: by the mean of |x|^alpha, then again with the outliers capped at tau.
    cv::Mat powered;
    cv::pow(cv::abs(x), kAlpha, powered);
    x /= std::pow(std::max(cv::mean(powered)[0], 1e-12), 1 / kAlpha);
    cv::pow(cv::min(cv::abs(x), kTau), kAlpha, powered);
    x /= std::pow(std::max(cv::mean(powered)[0], 1e-12), 1 / kAlpha);
    // tanh(x / tau) = 1 - 2 / (exp(2 x / tau) + 1), into 0 ... 255.
    cv::Mat e;
    cv::exp(x * (2 / kTau), e);
    cv::Mat out;
    cv::Mat(1 - 2 / (e + 1)).convertTo(out, CV_8U, 127.5, 127.5);
    return out;
}
