#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "LoadedPictures.h"
#include "common/PortraitPhoto.h"
#include "face/FaceDetector.h"
#include "face/FaceTrain.h"

namespace {

constexpr int kMouseMove = 0;
constexpr int kLeftDown = 1;
constexpr int kRightDown = 2;
constexpr int kMiddleDown = 3;
constexpr int kLeftUp = 4;
constexpr int kLeftDoubleClick = 7;

bool SameImage(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

struct ClickCase {
    const char* name;
    int event;
    cv::Point at;
    int picture;  // the picture whose window opens, or 0 for none
};

void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }

class PictureClick : public LoadedPictures, public testing::WithParamInterface<ClickCase> {
protected:
    void SetUp() override {
        LoadedPictures::SetUp();
        CFaceTrain::ShowManyImages("Image", g_pictures);
        m_windows.ClearCalls();
    }
};

TEST_P(PictureClick, OpensThePictureOfTheRegion) {
    const ClickCase& c = GetParam();

    ASSERT_TRUE(m_windows.SendMouse("Image", c.event, c.at.x, c.at.y));

    EXPECT_TRUE(m_messages.Messages().empty());
    if (c.picture == 0) {
        EXPECT_TRUE(m_windows.Shown().empty());
        return;
    }
    const std::string& path = g_picturePaths[c.picture - 1];
    EXPECT_EQ(m_windows.Shown(), std::vector<std::string>{path});
    // Left: the picture as loaded, outline included; right: the file's picture.
    const cv::Mat expected = c.event == kLeftDown ? g_pictures[c.picture - 1] : FromFile(c.picture);
    EXPECT_TRUE(SameImage(m_windows.Image(path), expected));
}

INSTANTIATE_TEST_SUITE_P(
    Regions, PictureClick,
    testing::Values(ClickCase{"LeftJustInsidePicture1", kLeftDown, {21, 21}, 1},
                    ClickCase{"LeftOnLeftEdgeOfPicture1", kLeftDown, {20, 21}, 0},
                    ClickCase{"LeftOnTopEdgeOfPicture1", kLeftDown, {21, 20}, 0},
                    ClickCase{"LeftOnRightEdgeOfPicture1", kLeftDown, {220, 100}, 0},
                    ClickCase{"LeftOnBottomEdgeOfPicture1", kLeftDown, {100, 170}, 0},
                    ClickCase{"LeftFarCornerOfPicture1", kLeftDown, {219, 169}, 1},
                    ClickCase{"LeftInPicture2", kLeftDown, {241, 21}, 2},
                    ClickCase{"LeftInPicture3", kLeftDown, {659, 169}, 3},
                    ClickCase{"LeftInPicture4", kLeftDown, {21, 241}, 4},
                    ClickCase{"LeftInPicture5", kLeftDown, {439, 389}, 5},
                    ClickCase{"LeftJustInsidePicture6", kLeftDown, {461, 389}, 6},
                    ClickCase{"LeftInGapBeforePicture6", kLeftDown, {459, 300}, 0},
                    ClickCase{"LeftInGapBetweenRows", kLeftDown, {100, 200}, 0},
                    ClickCase{"LeftBelowPicture6", kLeftDown, {500, 390}, 0},
                    ClickCase{"LeftRightOfPicture3", kLeftDown, {660, 100}, 0},
                    ClickCase{"RightJustInsidePicture1", kRightDown, {21, 21}, 1},
                    ClickCase{"RightOnLeftEdgeOfPicture1", kRightDown, {20, 21}, 0},
                    ClickCase{"RightInPicture4", kRightDown, {100, 300}, 4},
                    ClickCase{"RightJustInsidePicture6", kRightDown, {461, 389}, 6},
                    ClickCase{"MouseMoveIgnored", kMouseMove, {21, 21}, 0},
                    ClickCase{"MiddleButtonIgnored", kMiddleDown, {21, 21}, 0},
                    ClickCase{"LeftButtonUpIgnored", kLeftUp, {21, 21}, 0},
                    ClickCase{"DoubleClickIgnored", kLeftDoubleClick, {21, 21}, 0}),
    [](const testing::TestParamInfo<ClickCase>& info) { return std::string(info.param.name); });

class PictureClickOnLoadedPictures : public LoadedPictures {
protected:
    void SetUp() override {
        LoadedPictures::SetUp();
        CFaceTrain::ShowManyImages("Image", g_pictures);
    }
};

TEST_F(PictureClickOnLoadedPictures, RegionsAreFixedWhateverTheTilesDrawn) {
    // Portrait pictures get tiles of 150 x 200, but the regions stay those of 200 x 150 tiles.
    for (cv::Mat& picture : g_pictures) picture = cv::Mat(800, 600, CV_8UC3, cv::Scalar(1, 2, 3));
    CFaceTrain::ShowManyImages("Image", g_pictures);
    m_windows.ClearCalls();

    m_windows.SendMouse("Image", kLeftDown, 200, 100);  // beside tile 1 as drawn, in its region
    m_windows.SendMouse("Image", kLeftDown, 100, 200);  // inside tile 1 as drawn, below its region

    EXPECT_EQ(m_windows.Shown(), std::vector<std::string>{g_picturePaths[0]});
}

TEST_F(PictureClickOnLoadedPictures, LeftThenRightClickShareOneWindow) {
    const std::string& path = g_picturePaths[0];
    m_windows.SendMouse("Image", kLeftDown, 100, 100);
    ASSERT_TRUE(SameImage(m_windows.Image(path), g_pictures[0]));

    m_windows.SendMouse("Image", kRightDown, 100, 100);

    EXPECT_TRUE(SameImage(m_windows.Image(path), FromFile(1)));
    EXPECT_EQ(m_windows.OpenNames(), (std::set<std::string>{"Image", path}));
}

TEST_F(PictureClickOnLoadedPictures, RightClickOnVanishedFileTellsTheOperatorOnly) {
    const std::string path = g_picturePaths[1];
    ASSERT_TRUE(std::filesystem::remove(path));
    m_windows.ClearCalls();

    m_windows.SendMouse("Image", kRightDown, 300, 100);

    EXPECT_EQ(m_messages.Messages(),
              std::vector<std::string>{"Picture 2 could not be read from \"" + path + "\"."});
    EXPECT_TRUE(m_windows.Shown().empty());

    // The picture as loaded is still there for a left click.
    m_windows.SendMouse("Image", kLeftDown, 300, 100);
    EXPECT_TRUE(SameImage(m_windows.Image(path), g_pictures[1]));
}

TEST_F(PictureClickOnLoadedPictures, NothingOpensForATileWithNoLoadedPicture) {
    g_pictures[2].release();
    m_windows.ClearCalls();

    m_windows.SendMouse("Image", kLeftDown, 500, 100);
    m_windows.SendMouse("Image", kRightDown, 500, 100);

    EXPECT_TRUE(m_windows.Shown().empty());
    EXPECT_TRUE(m_messages.Messages().empty());
}

// The whole way from photographs on disk: load, tile, click.
TEST(PictureClickAfterLoad, LeftShowsTheOutlinesRightTheScaledFileWithout) {
    TempDir dir;
    RecordingImageWindows windows;
    // Large enough to be scaled down to 800 x 600, by the same factor both ways so that the
    // face is still found.
    cv::Mat large(900, 1200, CV_8UC3, cv::Scalar(90, 90, 90));
    cv::imread(TestData("grace_hopper.jpg"), cv::IMREAD_COLOR)
        .copyTo(large(cv::Rect(300, 150, 512, 600)));
    const std::string largePath = dir.File("large hopper.jpg");
    ASSERT_TRUE(cv::imwrite(largePath, large));
    std::array<std::string, CFaceTrain::kFaceCount> paths;
    paths.fill(TestData("grace_hopper.jpg"));
    paths[0] = largePath;
    CFaceTrain trainer(ORVANTA_CASCADE);
    ASSERT_EQ(trainer.LoadFaces(paths), "");
    trainer.ShowPictures();

    windows.SendMouse("Image", kLeftDown, 100, 100);
    const cv::Mat outlined = windows.Image(largePath);
    windows.SendMouse("Image", kRightDown, 100, 100);
    const cv::Mat plain = windows.Image(largePath);
    g_pictures = {};

    ASSERT_EQ(outlined.size(), cv::Size(800, 600));
    ASSERT_EQ(plain.size(), cv::Size(800, 600));
    cv::Mat red;
    cv::inRange(outlined, cv::Scalar(0, 0, 255), cv::Scalar(0, 0, 255), red);
    EXPECT_GT(cv::countNonZero(red), 0) << "no detection outline in the loaded picture";
    EXPECT_TRUE(SameImage(plain, CFaceTrain::ScaleImage(cv::imread(largePath, cv::IMREAD_COLOR))));
    EXPECT_EQ(windows.OpenNames(), (std::set<std::string>{"Image", largePath}));
}

// A portrait photo is searched with its proportions kept; both clicks show it so.
TEST(PictureClickAfterLoad, PortraitShowsWithItsProportionsKeptBothWays) {
    TempDir dir;
    RecordingImageWindows windows;
    const std::string portraitPath = dir.File("portrait.jpg");
    ASSERT_TRUE(cv::imwrite(portraitPath,
                            PortraitOf(cv::imread(TestData("grace_hopper.jpg")), {1536, 1800})));
    std::array<std::string, CFaceTrain::kFaceCount> paths;
    paths.fill(TestData("grace_hopper.jpg"));
    paths[0] = portraitPath;
    CFaceTrain trainer(ORVANTA_CASCADE);
    ASSERT_EQ(trainer.LoadFaces(paths), "");
    trainer.ShowPictures();

    windows.SendMouse("Image", kLeftDown, 100, 100);
    EXPECT_EQ(windows.Image(portraitPath).size(), cv::Size(512, 600));
    windows.SendMouse("Image", kRightDown, 100, 100);
    const cv::Mat plain = windows.Image(portraitPath);
    g_pictures = {};
    EXPECT_TRUE(SameImage(
        plain, FaceDetector::ScaleKeepingProportions(cv::imread(portraitPath, cv::IMREAD_COLOR))));
}

}  // namespace
