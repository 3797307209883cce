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

// How far apart the faces lie for recognition, in grey levels per pixel. Along each eigenface the
// faces spread by the root mean square of their coefficients on it, per pixel; recognition
// divides every coordinate by such a spread, so they combine as 1 / sqrt(sum of 1 / spread^2),
// which the least spread dominates. 0 when the faces are TooMuchAlike. faceCount is the number of
// faces the space was computed from.
double RecognisableSpread(const EigenSpace& space, int faceCount);

// Below this RecognisableSpread the faces are near-copies of one photo: what another JPEG quality
// or a little more light changes in the photo moves a face as far as the faces lie apart, and
// recognition no longer finds the person in their own photo. Measured through the enrolment
// pipeline, on the stored faces: six different photos of one person reach 1.68 or more (all
// 3,948 six-photo sets of the twenty ORL persons framed as portraits, 9 or 10 photos each) and
// the test photo sets 1.85 or more; six copies of one photo saved at JPEG qualities 99 to 90 and
// within 5 % of its brightness reach at most 1.42 (1,005 sets made from 203 photos).
inline constexpr double kMinRecognisableSpread = 1.5;

// The coefficients of a face (8-bit, one channel, the space's size) on each eigenface, taken
// around the average: the face's eigen decomposition.
std::vector<float> EigenDecomposite(const cv::Mat& face, const EigenSpace& space);

// The coefficient table of a person's six faces on the five eigenfaces of their space, row f for
// face f.
CoeffTable DecomposeFaces(std::span<const cv::Mat> faces, const EigenSpace& space);
