#include "common/PhotoSet.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <opencv2/imgcodecs.hpp>

#include "common/TempDir.h"
#include "face/FaceDetector.h"

namespace {

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PhotoSetTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_detector.LoadCascade(ORVANTA_CASCADE)); }

    TempDir m_dir;
    FaceDetector m_detector;
};

TEST_F(PhotoSetTest, EveryPhotoShowsOneDetectableFace) {
    const PhotoSet set = WritePhotoSet(TestData("grace_hopper.jpg"), m_dir.Path(), "grace");
    std::vector<std::string> all(set.training.begin(), set.training.end());
    all.push_back(set.probe);
    for (const std::string& path : all) {
        const cv::Mat photo = cv::imread(path, cv::IMREAD_COLOR);
        ASSERT_FALSE(photo.empty()) << path;
        EXPECT_EQ(m_detector.FindFaces(FaceDetector::ScaleImage(photo)).size(), 1u) << path;
    }
}

TEST_F(PhotoSetTest, ProbeDiffersFromTheSixAndTheSetIsReproducible) {
    const PhotoSet first = WritePhotoSet(TestData("grace_hopper.jpg"), m_dir.Path(), "a");
    const PhotoSet again = WritePhotoSet(TestData("grace_hopper.jpg"), m_dir.Path(), "b");
    const std::string probe = FileBytes(first.probe);
    for (int i = 0; i < 6; ++i) {
        EXPECT_NE(FileBytes(first.training[i]), probe) << i;
        EXPECT_EQ(FileBytes(first.training[i]), FileBytes(again.training[i])) << i;
    }
    EXPECT_EQ(probe, FileBytes(again.probe));
}

}  // namespace
