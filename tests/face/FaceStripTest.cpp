/*
 * Checks the two picture strips CFaceTrain shows: the six prepared faces, and the five eigenfaces
 * followed by the average. The tests fill the trainer's images with numbered patterns, call a show
 * method and read back what RecordingImageWindows received, cutting the 600 x 100 strip into
 * sixths with Slot. When an image is lacking, a message must appear and no window; the last test
 * uses images from a real training run.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/MessageRecorder.h"
#include "common/RecordingImageWindows.h"
#include "face/FaceTrain.h"

namespace {

// A face whose pixels say which face it is and where they lie, so a misplaced or flipped copy
// shows.
cv::Mat NumberedFace(int number) {
    cv::Mat face(CFaceTrain::kFaceSize, CFaceTrain::kFaceSize, CV_8UC1);
    // The cast keeps the low eight bits, so bright corners wrap: face 5 at (99, 99) is 200 + 198 =
    // 398, stored as 142.
    for (int y = 0; y < face.rows; ++y)
        for (int x = 0; x < face.cols; ++x) face.at<uchar>(y, x) = uchar(40 * number + x + y);
    return face;
}

bool SameImage(const cv::Mat& a, const cv::Mat& b) {
    // Size and type are compared first because cv::norm throws on images that do not match in
    // them.
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

class FaceStrip : public testing::Test {
protected:
    // The sixth of the strip that shows face i.
    static cv::Mat Slot(const cv::Mat& strip, int i) {
        // This is a view into the strip, not a copy, with x growing from left to right.
        return strip(cv::Rect(100 * i, 0, 100, 100));
    }

    CFaceTrain m_trainer{ORVANTA_CASCADE};
    RecordingImageWindows m_windows;
    MessageRecorder m_messages;
};

TEST_F(FaceStrip, PreparedFacesSideBySidePictureOneAtTheLeft) {
    for (int i = 0; i < CFaceTrain::kFaceCount; ++i) m_trainer.m_faces[i] = NumberedFace(i);

    m_trainer.ShowPreparedFaces();

    const cv::Mat strip = m_windows.Image("Face Prepared");
    ASSERT_EQ(strip.size(), cv::Size(600, 100));
    ASSERT_EQ(strip.type(), CV_8UC1);
    for (int i = 0; i < CFaceTrain::kFaceCount; ++i)
        EXPECT_TRUE(SameImage(Slot(strip, i), m_trainer.m_faces[i])) << "face " << i + 1;
    EXPECT_TRUE(m_messages.Messages().empty());
}

TEST_F(FaceStrip, EigenFacesThenTheAverageAsTheRightmostSixth) {
    for (int j = 0; j < CFaceTrain::kEigenCount; ++j) m_trainer.m_eigenFaces8[j] = NumberedFace(j);
    // Number 5 follows the eigenfaces' 0 to 4, so the average cannot be mistaken for one of them.
    m_trainer.m_average8 = NumberedFace(5);

    m_trainer.ShowEigenFaces();

    const cv::Mat strip = m_windows.Image("Eigen Faces");
    ASSERT_EQ(strip.size(), cv::Size(600, 100));
    ASSERT_EQ(strip.type(), CV_8UC1);
    for (int j = 0; j < CFaceTrain::kEigenCount; ++j)
        EXPECT_TRUE(SameImage(Slot(strip, j), m_trainer.m_eigenFaces8[j])) << "eigenface " << j;
    EXPECT_TRUE(SameImage(Slot(strip, 5), m_trainer.m_average8));
    EXPECT_EQ(m_windows.Shown(), std::vector<std::string>{"Eigen Faces"});
}

TEST_F(FaceStrip, ShowingAgainReplacesTheContent) {
    for (int i = 0; i < CFaceTrain::kFaceCount; ++i) m_trainer.m_faces[i] = NumberedFace(i);
    m_trainer.ShowPreparedFaces();
    // Only the first face changes, from pattern 0 to pattern 3, so a strip kept from the first
    // call would fail.
    m_trainer.m_faces[0] = NumberedFace(3);

    m_trainer.ShowPreparedFaces();

    EXPECT_TRUE(SameImage(Slot(m_windows.Image("Face Prepared"), 0), NumberedFace(3)));
}

// Out of order (the prepared faces after training released them, the eigenfaces before
// training): the operator is told and no window opens.
TEST_F(FaceStrip, MissingFacesShowNothing) {
    for (int i = 0; i < CFaceTrain::kFaceCount; ++i) m_trainer.m_faces[i] = NumberedFace(i);
    // One missing face out of six is enough to refuse the whole strip.
    m_trainer.m_faces[4].release();

    m_trainer.ShowPreparedFaces();
    m_trainer.ShowEigenFaces();

    // Each of the two calls reports once.
    EXPECT_EQ(m_messages.Messages(),
              (std::vector<std::string>{"Invalid arguments", "Invalid arguments"}));
    EXPECT_TRUE(m_windows.Shown().empty());
}

TEST_F(FaceStrip, AfterRealTrainingShowsTheTrainedRenderings) {
    CFaceTrain::Faces faces;
    for (int i = 0; i < CFaceTrain::kFaceCount; ++i) {
        faces[i] = NumberedFace(i);
        // A square at its own place and brightness makes the faces differ in more than overall
        // level. The last one starts at x = 50 and ends before 80, inside the face.
        faces[i](cv::Rect(10 * i, 20, 30, 30)).setTo(255 - 30 * i);
    }
    m_trainer.Train(faces);

    m_trainer.ShowEigenFaces();

    const cv::Mat strip = m_windows.Image("Eigen Faces");
    ASSERT_EQ(strip.size(), cv::Size(600, 100));
    EXPECT_TRUE(SameImage(Slot(strip, 5), m_trainer.m_average8));
    EXPECT_TRUE(SameImage(Slot(strip, 0), m_trainer.m_eigenFaces8[0]));
}

}  // namespace
