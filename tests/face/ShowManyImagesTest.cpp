#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "common/MessageRecorder.h"
#include "common/RecordingImageWindows.h"
#include "common/TempDir.h"
#include "face/FaceTrain.h"

namespace {

const cv::Vec3b kBackground(128, 128, 128);

cv::Vec3b TileColour(int i) { return cv::Vec3b(10 + 20 * i, 250 - 15 * i, 30 + 7 * i); }

// Solid pictures, each of its own colour, so every tile of the canvas can be told apart.
std::vector<cv::Mat> SolidPictures(int count, cv::Size size) {
    std::vector<cv::Mat> pictures;
    for (int i = 0; i < count; ++i) pictures.emplace_back(size, CV_8UC3, cv::Scalar(TileColour(i)));
    return pictures;
}

// Number of pixels in which two canvases of the same size and type differ.
int DifferingPixels(const cv::Mat& actual, const cv::Mat& expected) {
    cv::Mat difference;
    cv::absdiff(actual, expected, difference);
    cv::Mat differs;
    cv::transform(difference, differs, cv::Matx13f(1, 1, 1));
    return cv::countNonZero(differs);
}

struct TilingCase {
    const char* name;
    cv::Size picture;
    cv::Size canvas;
    std::vector<cv::Rect> tiles;  // one per picture, in argument order
};

void PrintTo(const TilingCase& c, std::ostream* os) { *os << c.name; }

class ShowManyImagesTiling : public testing::TestWithParam<TilingCase> {
protected:
    RecordingImageWindows m_windows;
    MessageRecorder m_messages;
};

TEST_P(ShowManyImagesTiling, TilesSitAtTheirCornersOnAPlainBackground) {
    const TilingCase& c = GetParam();
    const std::vector<cv::Mat> pictures =
        SolidPictures(static_cast<int>(c.tiles.size()), c.picture);

    CFaceTrain::ShowManyImages("Image", pictures);

    EXPECT_TRUE(m_messages.Messages().empty());
    const cv::Mat canvas = m_windows.Image("Image");
    ASSERT_FALSE(canvas.empty());
    EXPECT_EQ(canvas.size(), c.canvas);
    ASSERT_EQ(canvas.type(), CV_8UC3);
    cv::Mat expected(c.canvas, CV_8UC3, cv::Scalar(kBackground));
    for (size_t i = 0; i < c.tiles.size(); ++i)
        expected(c.tiles[i]).setTo(cv::Scalar(TileColour(int(i))));
    EXPECT_EQ(DifferingPixels(canvas, expected), 0);
    EXPECT_TRUE(m_windows.SendMouse("Image", 0, 0, 0)) << "the Image window has no mouse handler";
}

std::vector<cv::Rect> SixTiles(cv::Size tile) {
    std::vector<cv::Rect> tiles;
    for (int y : {20, 240})
        for (int x : {20, 240, 460}) tiles.emplace_back(cv::Point(x, y), tile);
    return tiles;
}

std::vector<cv::Rect> TwelveTiles(cv::Size tile) {
    std::vector<cv::Rect> tiles;
    for (int y : {20, 190, 360})
        for (int x : {20, 190, 360, 530}) tiles.emplace_back(cv::Point(x, y), tile);
    return tiles;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ShowManyImagesTiling,
    testing::Values(
        TilingCase{"OneLandscape", {800, 600}, {400, 360}, {{20, 20, 299, 224}}},
        TilingCase{
            "TwoPortrait", {600, 800}, {700, 360}, {{20, 20, 224, 299}, {340, 20, 224, 299}}},
        TilingCase{
            "FourSmallOnesEnlarged",
            {80, 60},
            {700, 660},
            {{20, 20, 299, 224}, {340, 20, 299, 224}, {20, 340, 299, 224}, {340, 340, 299, 224}}},
        TilingCase{"Six800x600", {800, 600}, {700, 460}, SixTiles({200, 150})},
        TilingCase{"Six600x800", {600, 800}, {700, 460}, SixTiles({150, 200})},
        TilingCase{"Six640x480SinglePrecisionScale", {640, 480}, {700, 460}, SixTiles({199, 149})},
        TilingCase{"EightSquare",
                   {500, 500},
                   {900, 460},
                   {{20, 20, 200, 200},
                    {240, 20, 200, 200},
                    {460, 20, 200, 200},
                    {680, 20, 200, 200},
                    {20, 240, 200, 200},
                    {240, 240, 200, 200},
                    {460, 240, 200, 200},
                    {680, 240, 200, 200}}},
        TilingCase{"Twelve900x600", {900, 600}, {700, 510}, TwelveTiles({150, 100})},
        TilingCase{"Twelve800x600", {800, 600}, {700, 510}, TwelveTiles({149, 112})},
        // Too thin to be a whole pixel high at tile scale: the tile keeps one row.
        TilingCase{"OneThinStrip", {1000, 2}, {400, 360}, {{20, 20, 300, 1}}}),
    [](const testing::TestParamInfo<TilingCase>& info) { return std::string(info.param.name); });

struct CanvasCase {
    int count;
    cv::Size canvas;
};

void PrintTo(const CanvasCase& c, std::ostream* os) { *os << c.count << " images"; }

class ShowManyImagesCanvas : public testing::TestWithParam<CanvasCase> {};

TEST_P(ShowManyImagesCanvas, SizeFollowsTheCount) {
    RecordingImageWindows windows;
    CFaceTrain::ShowManyImages("Image", SolidPictures(GetParam().count, {64, 48}));
    EXPECT_EQ(windows.Image("Image").size(), GetParam().canvas);
}

INSTANTIATE_TEST_SUITE_P(Counts, ShowManyImagesCanvas,
                         testing::Values(CanvasCase{1, {400, 360}}, CanvasCase{2, {700, 360}},
                                         CanvasCase{3, {700, 660}}, CanvasCase{4, {700, 660}},
                                         CanvasCase{5, {700, 460}}, CanvasCase{6, {700, 460}},
                                         CanvasCase{7, {900, 460}}, CanvasCase{8, {900, 460}},
                                         CanvasCase{9, {700, 510}}, CanvasCase{12, {700, 510}}),
                         [](const testing::TestParamInfo<CanvasCase>& info) {
                             return "Count" + std::to_string(info.param.count);
                         });

TEST(ShowManyImages, TileIsTheLinearlyResizedPhoto) {
    RecordingImageWindows windows;
    const cv::Mat photo = cv::imread(TestData("grace_hopper.jpg"), cv::IMREAD_COLOR);
    ASSERT_EQ(photo.size(), cv::Size(512, 600));

    CFaceTrain::ShowManyImages("Image", std::vector<cv::Mat>{photo});

    cv::Mat expected;
    cv::resize(photo, expected, {256, 300}, 0, 0, cv::INTER_LINEAR);
    const cv::Mat canvas = windows.Image("Image");
    ASSERT_EQ(canvas.size(), cv::Size(400, 360));
    EXPECT_EQ(DifferingPixels(canvas(cv::Rect(20, 20, 256, 300)), expected), 0);
}

TEST(ShowManyImages, MouseHandlerGoesToTheImageWindowWhateverTheTitle) {
    RecordingImageWindows windows;
    CFaceTrain::ShowManyImages("Pictures", SolidPictures(2, {64, 48}));
    EXPECT_TRUE(windows.IsOpen("Pictures"));
    EXPECT_FALSE(windows.SendMouse("Pictures", 1, 30, 30));

    CFaceTrain::ShowManyImages("Image", SolidPictures(2, {64, 48}));
    CFaceTrain::ShowManyImages("Pictures", SolidPictures(2, {64, 48}));
    EXPECT_FALSE(windows.SendMouse("Pictures", 1, 30, 30));
    EXPECT_TRUE(windows.SendMouse("Image", 0, 30, 30));
}

struct RefusalCase {
    const char* name;
    int count;
    int missing;  // index of an empty image, or -1
    const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class ShowManyImagesRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(ShowManyImagesRefusal, TellsTheOperatorAndShowsNothing) {
    const RefusalCase& c = GetParam();
    RecordingImageWindows windows;
    MessageRecorder messages;
    std::vector<cv::Mat> pictures = SolidPictures(c.count, {64, 48});
    if (c.missing >= 0) pictures[c.missing].release();

    CFaceTrain::ShowManyImages("Image", pictures);

    EXPECT_EQ(messages.Messages(), std::vector<std::string>{c.message});
    EXPECT_TRUE(windows.Shown().empty());
}

INSTANTIATE_TEST_SUITE_P(
    BadArguments, ShowManyImagesRefusal,
    testing::Values(RefusalCase{"NoImages", 0, -1, "Number of arguments too small....\n"},
                    RefusalCase{"ThirteenImages", 13, -1, "Number of arguments too large....\n"},
                    RefusalCase{"FirstMissing", 6, 0, "Invalid arguments"},
                    RefusalCase{"LastMissing", 6, 5, "Invalid arguments"},
                    RefusalCase{"OnlyOneAndMissing", 1, 0, "Invalid arguments"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST(ShowManyImages, ShowPicturesTilesTheLoadedPicturesInOrder) {
    RecordingImageWindows windows;
    for (int i = 0; i < CFaceTrain::kFaceCount; ++i)
        g_pictures[i] = cv::Mat(600, 800, CV_8UC3, cv::Scalar(TileColour(i)));
    CFaceTrain trainer(ORVANTA_CASCADE);

    trainer.ShowPictures();
    g_pictures = {};

    const cv::Mat canvas = windows.Image("Image");
    ASSERT_EQ(canvas.size(), cv::Size(700, 460));
    const std::vector<cv::Rect> tiles = SixTiles({200, 150});
    for (int i = 0; i < CFaceTrain::kFaceCount; ++i)
        EXPECT_EQ(canvas.at<cv::Vec3b>(tiles[i].y + 75, tiles[i].x + 100), TileColour(i))
            << "picture " << i + 1;
}

}  // namespace
