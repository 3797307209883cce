#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LoadedPictures.h"
#include "face/FaceTrain.h"

namespace {

class CloseWindows : public LoadedPictures {
protected:
    std::vector<std::string> ExpectedOrder() const {
        std::vector<std::string> names{"Image"};
        names.insert(names.end(), g_picturePaths.begin(), g_picturePaths.end());
        names.insert(names.end(), {"Eigen Faces", "Face Prepared"});
        return names;
    }

    CFaceTrain m_trainer{ORVANTA_CASCADE};
};

TEST_F(CloseWindows, BeforeAnyShowingAsksInOrderAndNothingHappens) {
    m_trainer.CloseWindows();

    EXPECT_EQ(m_windows.Destroyed(), ExpectedOrder());
    EXPECT_TRUE(m_windows.OpenNames().empty());
    EXPECT_TRUE(m_messages.Messages().empty());
}

TEST_F(CloseWindows, ClosesEveryWindowOfEnrolmentInOrder) {
    const cv::Mat face(100, 100, CV_8UC1, cv::Scalar(90));
    m_trainer.m_faces.fill(face);
    m_trainer.m_eigenFaces8.fill(face);
    m_trainer.m_average8 = face;
    m_trainer.ShowPictures();
    m_windows.SendMouse("Image", 1, 100, 100);  // picture 1
    m_windows.SendMouse("Image", 2, 500, 300);  // picture 6
    m_trainer.ShowPreparedFaces();
    m_trainer.ShowEigenFaces();
    ASSERT_EQ(m_windows.OpenNames().size(), 5u);

    m_trainer.CloseWindows();

    EXPECT_EQ(m_windows.Destroyed(), ExpectedOrder());
    EXPECT_TRUE(m_windows.OpenNames().empty());
}

TEST_F(CloseWindows, TwoPicturesOfOnePathShareAWindow) {
    g_picturePaths[3] = g_picturePaths[0];
    m_trainer.ShowPictures();
    m_windows.SendMouse("Image", 1, 100, 100);
    m_windows.SendMouse("Image", 1, 100, 300);
    ASSERT_EQ(m_windows.OpenNames().size(), 2u);

    m_trainer.CloseWindows();

    EXPECT_EQ(m_windows.Destroyed(), ExpectedOrder());
    EXPECT_TRUE(m_windows.OpenNames().empty());
}

}  // namespace
