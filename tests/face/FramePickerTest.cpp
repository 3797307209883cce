/*
 * Checks that FramePicker chooses the sharpest frame of each time span, takes no face twice, and
 * refuses with a message when too few different faces were offered. Frames are made up from a
 * number, a time, a sharpness and a seed, and the picks are compared by number.
 */
#include "face/FramePicker.h"

#include <gtest/gtest.h>

namespace {

// A frame at the time with a face of random pixels drawn from the seed, so that equal seeds
// give identical faces.
FaceFrame Frame(int number, double seconds, double sharpness, std::uint64_t seed) {
    FaceFrame frame;
    frame.frame.number = number;
    frame.frame.seconds = seconds;
    frame.sharpness = sharpness;
    frame.normalisedFace = cv::Mat(100, 100, CV_8UC1);
    // cv::RNG repeats its sequence for a given seed, so two frames count as showing the same face
    // exactly when a case gives them the same seed.
    cv::RNG rng(seed);
    rng.fill(frame.normalisedFace, cv::RNG::UNIFORM, 0, 256);
    return frame;
}

std::vector<int> Numbers(const std::vector<FaceFrame>& frames) {
    std::vector<int> numbers;
    for (const FaceFrame& f : frames) numbers.push_back(f.frame.number);
    return numbers;
}

struct PickCase {
    const char* name;
    std::vector<FaceFrame> offered;  // over 6 s: one span a second
    std::vector<int> picked;         // empty: refused
    std::string problem;
};

// Names the case in test listings.
void PrintTo(const PickCase& c, std::ostream* os) { *os << c.name; }

class FramePickerTest : public testing::TestWithParam<PickCase> {};

TEST_P(FramePickerTest, PicksTheSharpestOfEachSpanAndNoFaceTwice) {
    FramePicker picker(6);
    // Frames go in one at a time in the order listed, which need not be the order of time: the
    // first case offers 3.9 s after 5.5 s.
    for (const FaceFrame& frame : GetParam().offered) picker.Offer(frame);
    std::string problem;
    EXPECT_EQ(Numbers(picker.Pick(problem)), GetParam().picked);
    EXPECT_EQ(problem, GetParam().problem);
}

// In EmptySpansMadeUpFromTheSharpestOthers only the first and last seconds hold frames. Their
// sharpest are 1 and 4; the four still needed are 2, 5, 3 and 0 by falling sharpness, which leaves
// out 6. The result is listed by frame number, not by sharpness. In IdenticalFaceTakenOnce frame 1
// repeats the face of frame 0, so the second span falls back to the less sharp frame 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, FramePickerTest,
    testing::Values(
        PickCase{
            "SharpestOfEachSecond",
            {Frame(0, 0.0, 5, 1), Frame(1, 0.5, 9, 2), Frame(2, 1.2, 3, 3), Frame(3, 1.8, 4, 4),
             Frame(4, 2.5, 7, 5), Frame(5, 3.1, 1, 6), Frame(6, 4.9, 2, 7), Frame(7, 5.0, 8, 8),
             Frame(8, 5.5, 6, 9), Frame(9, 3.9, 2, 10)},
            {1, 3, 4, 6, 7, 9},
            ""},
        PickCase{
            "LaterThanTheLengthCountsToTheLastSpan",
            {Frame(0, 0.1, 1, 1), Frame(1, 1.1, 1, 2), Frame(2, 2.1, 1, 3), Frame(3, 3.1, 1, 4),
             Frame(4, 4.1, 1, 5), Frame(5, 5.1, 1, 6), Frame(6, 9.0, 5, 7)},
            {0, 1, 2, 3, 4, 6},
            ""},
        PickCase{
            "EmptySpansMadeUpFromTheSharpestOthers",
            {Frame(0, 0.1, 1, 1), Frame(1, 0.2, 6, 2), Frame(2, 0.3, 5, 3), Frame(3, 0.4, 2, 4),
             Frame(4, 5.1, 4, 5), Frame(5, 5.2, 3, 6), Frame(6, 5.3, 0.5, 7)},
            {0, 1, 2, 3, 4, 5},
            ""},
        PickCase{
            "IdenticalFaceTakenOnce",
            {Frame(0, 0.1, 9, 1), Frame(1, 1.1, 9, 1), Frame(2, 1.5, 2, 3), Frame(3, 2.1, 1, 4),
             Frame(4, 3.1, 1, 5), Frame(5, 4.1, 1, 6), Frame(6, 5.1, 1, 7)},
            {0, 2, 3, 4, 5, 6},
            ""},
        PickCase{"TooFewDifferentFaces",
                 {Frame(0, 0.1, 1, 1), Frame(1, 1.1, 1, 1), Frame(2, 2.1, 1, 2),
                  Frame(3, 3.1, 1, 2), Frame(4, 4.1, 1, 3), Frame(5, 5.1, 1, 3)},
                 {},
                 "3 different frames with exactly one face; 6 are needed"},
        PickCase{"NoFrame", {}, {}, "0 different frames with exactly one face; 6 are needed"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
