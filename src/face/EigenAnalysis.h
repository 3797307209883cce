#pragma once

#include <span>
#include <vector>

#include <opencv2/core.hpp>

#include "face/CoeffTable.h"

// The eigenfaces of a set of faces: their average and an orthonormal basis of their spread
// around it, the eigen basis first.
struct EigenSpace {
    cv::Mat average;                  // 32-bit float, one channel, the faces' size
    std::vector<cv::Mat> eigenFaces;  // 32-bit float, one channel, unit length, orthogonal
    std::vector<float> eigenValues;   // decreasing, one per eigenface
};

// Computes the average and `eigenCount` eigenfaces of N faces of one size (8-bit, one channel),
// eigenCount < N. Where the faces span fewer directions than asked for, the missing eigenfaces
// (eigenvalue 0) complete the basis so that all of them stay orthonormal.
EigenSpace CalcEigenSpace(std::span<const cv::Mat> faces, int eigenCount);

// True when the faces spread along fewer than all the space's eigenfaces (an eigenvalue of 0):
// a test face could not be scaled on such an eigenface and every face would seem to match, so
// the faces are too much alike to compare with.
bool TooMuchAlike(const EigenSpace& space);

// The coefficients of a face (8-bit, one channel, the space's size) on each eigenface, taken
// around the average: the face's eigen decomposition.
std::vector<float> EigenDecomposite(const cv::Mat& face, const EigenSpace& space);

// The coefficient table of a person's six faces on the five eigenfaces of their space, row f for
// face f.
CoeffTable DecomposeFaces(std::span<const cv::Mat> faces, const EigenSpace& space);
