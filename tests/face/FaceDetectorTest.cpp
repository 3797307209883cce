/*
 * Checks FaceDetector from picture scaling through detection to the cropped face, using real
 * photos and the face cascade. LoadScaled prepares each photo, FindFaces lists the rectangles, and
 * DetectFace also outlines them in the picture and returns the first as a 100 x 100 grey image.
 * The order of the rectangles matters because the first one is the face used, so FindFaces is
 * compared repeatedly with a run of OpenCV's own detector held to one thread. The remaining tests
 * cover photos without a face and cascade files that cannot be used.
 */
#include "face/FaceDetector.h"

#include <gtest/gtest.h>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "common/MessageRecorder.h"
#include "common/PhotoSet.h"
#include "common/TempDir.h"

namespace {

// OpenCV stores colour pixels as blue, green, red, so red is the last component.
const cv::Vec3b kRed(0, 0, 255);

// --- scaling ---------------------------------------------------------------------------------

struct ScaleCase {
    const char* name;
    cv::Size in;
    cv::Size out;
};

// Names the case in test listings.
void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }

class ScaleImageTest : public testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleImageTest, HoldsPicturesAtMost800x600) {
    const ScaleCase& c = GetParam();
    const cv::Mat picture(c.in, CV_8UC3, cv::Scalar(10, 20, 30));
    // ScaleImage is called without an object or a loaded cascade.
    const cv::Mat scaled = FaceDetector::ScaleImage(picture);
    EXPECT_EQ(scaled.size(), c.out);
    EXPECT_EQ(scaled.type(), CV_8UC3);
    // A picture that needs no scaling is handed back itself, not copied.
    EXPECT_EQ(scaled.data == picture.data, c.in == c.out);
}

// Scaling takes place only when both the width exceeds 800 and the height exceeds 600: 801 x 601
// becomes 800 x 600, but 1024 x 600 stays. The result is 800 x 600 whatever the shape, so a 1200 x
// 1600 portrait loses its proportions.
INSTANTIATE_TEST_SUITE_P(Sizes, ScaleImageTest,
                         testing::Values(ScaleCase{"JustLarger", {801, 601}, {800, 600}},
                                         ScaleCase{"Exact", {800, 600}, {800, 600}},
                                         ScaleCase{"OnlyTaller", {800, 601}, {800, 601}},
                                         ScaleCase{"OnlyWider", {801, 600}, {801, 600}},
                                         ScaleCase{"WideButShort", {1024, 600}, {1024, 600}},
                                         ScaleCase{"Small", {640, 480}, {640, 480}},
                                         ScaleCase{"PortraitSqueezed", {1200, 1600}, {800, 600}},
                                         ScaleCase{"Tiny", {1, 1}, {1, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- detection on the test photos ------------------------------------------------------------

cv::Mat LoadScaled(const std::string& path) {
    const cv::Mat photo = cv::imread(path, cv::IMREAD_COLOR);
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions returning void. An
    // unreadable photo is recorded as a failure and execution goes on.
    EXPECT_FALSE(photo.empty()) << path;
    // ScaleImage may return its argument itself, so the clone gives the caller pixels of its own
    // to draw on.
    return FaceDetector::ScaleImage(photo).clone();
}

// What one thread of the detector returns, as the reference order.
std::vector<cv::Rect> SingleThreadedFaces(cv::CascadeClassifier& cascade, const cv::Mat& picture) {
    // The thread count is a setting of the whole process. It has to be put back before returning,
    // or the detector runs compared with this reference would be single-threaded too and prove
    // nothing.
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    std::vector<cv::Rect> faces;
    // Scale step 1.1, at least 2 neighbouring hits per face and a 40 x 40 minimum. These must
    // equal what FindFaces uses, or the lists differ for reasons other than order.
    cascade.detectMultiScale(picture, faces, 1.1, 2, cv::CASCADE_DO_CANNY_PRUNING,
                             cv::Size(40, 40));
    cv::setNumThreads(threads);
    return faces;
}

class DetectorTest : public testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a detector
    // without a cascade.
    void SetUp() override { ASSERT_TRUE(m_detector.LoadCascade(ORVANTA_CASCADE)); }

    FaceDetector m_detector;
};

struct PhotoCase {
    const char* name;
    const char* file;
    std::vector<cv::Rect> faces;  // in the detector's order
};

// Names the case in test listings.
void PrintTo(const PhotoCase& c, std::ostream* os) { *os << c.name; }

// DetectorTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class KnownFacesTest : public DetectorTest, public testing::WithParamInterface<PhotoCase> {};

TEST_P(KnownFacesTest, FindsTheKnownRectanglesInOrder) {
    const std::vector<cv::Rect> found = m_detector.FindFaces(LoadScaled(TestData(GetParam().file)));
    const std::vector<cv::Rect>& expected = GetParam().faces;
    // Sizes must agree before the loop indexes both lists.
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        // Three pixels of slack per field absorb small differences in image decoding and scaling,
        // while the position in the list must match exactly.
        EXPECT_NEAR(found[i].x, expected[i].x, 3) << i;
        EXPECT_NEAR(found[i].y, expected[i].y, 3) << i;
        EXPECT_NEAR(found[i].width, expected[i].width, 3) << i;
        EXPECT_NEAR(found[i].height, expected[i].height, 3) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Photos, KnownFacesTest,
    testing::Values(
        // The suit's false detection comes first in the scan order, so it is the face used.
        PhotoCase{"Astronaut", "astronaut.png", {{265, 323, 72, 72}, {176, 65, 98, 98}}},
        PhotoCase{"GraceHopper", "grace_hopper.jpg", {{147, 101, 231, 231}}},
        PhotoCase{"MessiSmallFace", "messi5.jpg", {{224, 90, 44, 44}}},
        PhotoCase{"FruitsNoFace", "fruits.jpg", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DetectorTest, FaceBelowTheMinimumSizeIsNotFound) {
    // Messi's 44-pixel face shrinks to about 35 pixels.
    cv::Mat smaller;
    cv::resize(LoadScaled(TestData("messi5.jpg")), smaller, cv::Size(), 0.8, 0.8);
    EXPECT_TRUE(m_detector.FindFaces(smaller).empty());
}

// --- order independent of the detector's threads ---------------------------------------------

struct OrderCase {
    const char* name;
    const char* file;
    // Applied after ScaleImage, so a factor of 1.3 may take the picture beyond 800 x 600 again.
    double scale;
};

// Names the case in test listings.
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class DetectionOrderTest : public DetectorTest, public testing::WithParamInterface<OrderCase> {
protected:
    cv::Mat Picture() const {
        cv::Mat picture = LoadScaled(TestData(GetParam().file));
        if (GetParam().scale != 1.0)
            cv::resize(picture, picture, cv::Size(), GetParam().scale, GetParam().scale);
        return picture;
    }
};

TEST_P(DetectionOrderTest, EqualsTheSingleThreadedRunEveryTime) {
    // With a single thread the order could not vary and the comparison below would pass without
    // testing anything.
    ASSERT_GT(cv::getNumThreads(), 1) << "the detector must have several threads to vary";
    const cv::Mat picture = Picture();
    cv::CascadeClassifier cascade(ORVANTA_CASCADE);
    // Computed once, on a classifier separate from the one in m_detector.
    const std::vector<cv::Rect> reference = SingleThreadedFaces(cascade, picture);
    // An order that depends on thread timing can come out right by luck, hence fifteen runs
    // against the same reference.
    for (int run = 0; run < 15; ++run) ASSERT_EQ(m_detector.FindFaces(picture), reference) << run;
}

INSTANTIATE_TEST_SUITE_P(Photos, DetectionOrderTest,
                         testing::Values(OrderCase{"Astronaut", "astronaut.png", 1.0},
                                         OrderCase{"AstronautLarger", "astronaut.png", 1.3},
                                         OrderCase{"AstronautSmaller", "astronaut.png", 0.8},
                                         OrderCase{"GraceHopper", "grace_hopper.jpg", 1.0},
                                         OrderCase{"GraceHopperSmaller", "grace_hopper.jpg", 0.6},
                                         OrderCase{"Messi", "messi5.jpg", 1.0},
                                         OrderCase{"MessiLarger", "messi5.jpg", 1.3},
                                         OrderCase{"Fruits", "fruits.jpg", 1.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DetectorTest, PhotoSetOrderEqualsTheSingleThreadedRun) {
    TempDir dir;
    const PhotoSet set = WritePhotoSet(TestData("astronaut.png"), dir.Path(), "astro");
    cv::CascadeClassifier cascade(ORVANTA_CASCADE);
    // The training photos and the probe are checked alike, since the first face counts in both.
    std::vector<std::string> all(set.training.begin(), set.training.end());
    all.push_back(set.probe);
    for (const std::string& path : all) {
        const cv::Mat picture = LoadScaled(path);
        const std::vector<cv::Rect> reference = SingleThreadedFaces(cascade, picture);
        for (int run = 0; run < 5; ++run)
            EXPECT_EQ(m_detector.FindFaces(picture), reference) << path;
    }
}

// --- outlines and the crop -------------------------------------------------------------------

bool IsRed(const cv::Vec3b& pixel) { return pixel == kRed; }

TEST_F(DetectorTest, OutlinesEveryFaceAndCutsTheFirst) {
    cv::Mat picture = LoadScaled(TestData("astronaut.png"));
    // DetectFace draws into the picture it is given, so the untouched pixels are kept for finding
    // the faces and for rebuilding the crop.
    const cv::Mat original = picture.clone();
    const std::vector<cv::Rect> faces = m_detector.FindFaces(original);
    ASSERT_EQ(faces.size(), 2u);

    cv::Mat colourFace = cv::Mat::zeros(100, 100, CV_8UC3);
    // Remembering the buffer address reveals a reallocation: the content could be right and yet
    // sit in a new buffer that other holders of the old one do not see.
    const uchar* colourData = colourFace.data;
    const cv::Mat face = m_detector.DetectFace(picture, &colourFace);

    // OpenCV draws thickness 3 as a band reaching two pixels to either side of the line.
    for (const cv::Rect& r : faces) {
        // Samples the middle of all four sides across the five pixels of the band. For the
        // rectangle {265, 323, 72, 72} the top side is read at column 301, rows 321 to 325.
        for (int d = -2; d <= 2; ++d) {
            EXPECT_TRUE(IsRed(picture.at<cv::Vec3b>(r.y + d, r.x + r.width / 2))) << r;
            EXPECT_TRUE(IsRed(picture.at<cv::Vec3b>(r.y + r.height + d, r.x + r.width / 2))) << r;
            EXPECT_TRUE(IsRed(picture.at<cv::Vec3b>(r.y + r.height / 2, r.x + d))) << r;
            EXPECT_TRUE(IsRed(picture.at<cv::Vec3b>(r.y + r.height / 2, r.x + r.width + d))) << r;
        }
        // The third pixel inside the top line must be unchanged, which rules out a thicker or
        // filled outline.
        EXPECT_EQ(picture.at<cv::Vec3b>(r.y + 3, r.x + r.width / 2),
                  original.at<cv::Vec3b>(r.y + 3, r.x + r.width / 2));
    }

    ASSERT_EQ(face.type(), CV_8UC1);
    ASSERT_EQ(face.size(), cv::Size(100, 100));
    EXPECT_EQ(colourFace.data, colourData) << "the caller's colour face is filled in place";

    // The crop is the first face's rectangle with its own outline only; rebuild it.
    cv::Mat withFirstOutline = original.clone();
    // The corner br() lies one past the rectangle's last pixel. The crop therefore holds three
    // outline pixels at the left and top but only two at the right and bottom.
    cv::rectangle(withFirstOutline, faces[0].tl(), faces[0].br(), cv::Scalar(0, 0, 255), 3,
                  cv::LINE_8);
    cv::Mat expectedColour, expectedGrey;
    cv::resize(withFirstOutline(faces[0]), expectedColour, cv::Size(100, 100), 0, 0,
               cv::INTER_LINEAR);
    // Grey is made from the already resized colour face. Converting first and resizing afterwards
    // can round differently, and the comparison below allows no difference.
    cv::cvtColor(expectedColour, expectedGrey, cv::COLOR_BGR2GRAY);
    EXPECT_EQ(cv::norm(colourFace, expectedColour, cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(face, expectedGrey, cv::NORM_INF), 0.0);
}

TEST_F(DetectorTest, FaceCarriesTheOutlineAlongItsEdges) {
    cv::Mat picture = LoadScaled(TestData("grace_hopper.jpg"));
    cv::Mat colourFace(100, 100, CV_8UC3);
    ASSERT_FALSE(m_detector.DetectFace(picture, &colourFace).empty());
    // The outline's inner two pixels, scaled from 231 to 100, stay strongly red at each edge
    // midpoint, while the middle of the face is not.
    const cv::Point edges[] = {{50, 0}, {50, 99}, {0, 50}, {99, 50}};
    // These are points as (x, y), unlike the (row, column) form of at() used elsewhere. At a ratio
    // of 2.31, output column 99 is interpolated from source columns 229 and 230, both inside the
    // outline.
    for (const cv::Point& p : edges) {
        const cv::Vec3b pixel = colourFace.at<cv::Vec3b>(p);
        EXPECT_GT(pixel[2], 200) << p;
        EXPECT_LT(pixel[0], 80) << p;
        EXPECT_LT(pixel[1], 80) << p;
    }
    EXPECT_FALSE(IsRed(colourFace.at<cv::Vec3b>(50, 50)));
}

TEST_F(DetectorTest, NoFaceLeavesPictureAndColourFaceAlone) {
    cv::Mat picture = LoadScaled(TestData("fruits.jpg"));
    const cv::Mat original = picture.clone();
    // Starts all black, so any pixel written by the detector would be counted below.
    cv::Mat colourFace = cv::Mat::zeros(100, 100, CV_8UC3);
    EXPECT_TRUE(m_detector.DetectFace(picture, &colourFace).empty());
    EXPECT_EQ(cv::norm(picture, original, cv::NORM_INF), 0.0);
    // countNonZero takes one channel only, so the three channels are laid out as one.
    EXPECT_EQ(cv::countNonZero(colourFace.reshape(1)), 0);
}

// --- the cascade ----------------------------------------------------------------------------

struct CascadeCase {
    const char* name;
    const char* content;  // null: no file at all
};

// Names the case in test listings.
void PrintTo(const CascadeCase& c, std::ostream* os) { *os << c.name; }

class CascadeLoadTest : public testing::TestWithParam<CascadeCase> {};

TEST_P(CascadeLoadTest, UnusableCascadeGivesFalseAndShowsNothing) {
    TempDir dir;
    const std::string path = dir.File("haarcascade_frontalface_alt.xml");
    // Null leaves the path without a file, whereas an empty string creates a file of zero length;
    // the two cases differ.
    if (GetParam().content) {
        FILE* file = fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        fputs(GetParam().content, file);
        // Closing flushes the content to disk before the detector reads it.
        fclose(file);
    }
    // Set up before the load, so that a message shown during it would be recorded.
    MessageRecorder messages;
    FaceDetector detector;
    EXPECT_FALSE(detector.LoadCascade(path));
    EXPECT_TRUE(messages.Messages().empty()) << "the caller tells the operator";
}

INSTANTIATE_TEST_SUITE_P(Files, CascadeLoadTest,
                         testing::Values(CascadeCase{"Missing", nullptr}, CascadeCase{"Empty", ""},
                                         CascadeCase{"NotXml", "this is no cascade\n"},
                                         CascadeCase{
                                             "XmlButNoCascade",
                                             "<?xml version=\"1.0\"?>\n<opencv_storage>\n<x>1</x>\n"
                                             "</opencv_storage>\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
