#pragma once

#include <cstdio>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "common/TempDir.h"

// One of the committed ORL photos (person 1-20, photo 1-10) as a stored face: grey, 100 x 100.
inline cv::Mat OrlFace(int person, int photo) {
    char name[32];
    std::snprintf(name, sizeof name, "orl/s%02d/%02d.png", person, photo);
    cv::Mat face = cv::imread(TestData(name), cv::IMREAD_GRAYSCALE);
    cv::resize(face, face, cv::Size(100, 100));
    return face;
}
