/*
 * Checks that FaceSearch, which looks for faces in many pictures at once on worker threads, gives
 * each picture the same rectangles in the same order as FaceDetector::FindFaces alone. The first
 * tests establish the basis: splitting a search into window ranges loses and adds no candidates.
 * The fixture then loads a detector and a search from the same cascade and compares them for ready
 * pictures, for pictures delivered late through a callback, and after failures. The load tests
 * cover unusable content and a change of cascade between searches.
 */
#include "face/FaceSearch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <tuple>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include "common/TempDir.h"
#include "face/FaceDetector.h"

namespace {

struct PhotoCase {
    const char* name;
    const char* file;
    double scale;
};

// Names the case in test listings.
void PrintTo(const PhotoCase& c, std::ostream* os) { *os << c.name; }

// The photos as the trainer searches them, some resized so that faces and false detections
// fall on other scale levels; the small ORL face, enlarged, gives many candidates.
const PhotoCase kPhotos[] = {
    {"Astronaut", "astronaut.png", 1.0},
    {"AstronautLarger", "astronaut.png", 1.3},
    {"AstronautSmaller", "astronaut.png", 0.8},
    {"GraceHopper", "grace_hopper.jpg", 1.0},
    {"GraceHopperSmaller", "grace_hopper.jpg", 0.6},
    {"Messi", "messi5.jpg", 1.0},
    {"MessiLarger", "messi5.jpg", 1.3},
    {"Fruits", "fruits.jpg", 1.0},
    {"OrlFaceEnlarged", "orl/s03/01.png", 4.0},
};

cv::Mat Picture(const PhotoCase& c) {
    const cv::Mat photo = cv::imread(TestData(c.file), cv::IMREAD_COLOR);
    EXPECT_FALSE(photo.empty()) << c.file;
    cv::Mat picture = FaceDetector::ScaleImage(photo).clone();
    // Resizing comes after ScaleImage, so the enlarged pictures are not reduced again.
    if (c.scale != 1.0) cv::resize(picture, picture, cv::Size(), c.scale, c.scale);
    return picture;
}

// Candidates come back in different orders from a whole and a split search. Sorting on all four
// fields makes the lists comparable, and a rectangle found twice must still appear twice in both.
std::vector<cv::Rect> Sorted(std::vector<cv::Rect> rects) {
    std::sort(rects.begin(), rects.end(), [](const cv::Rect& a, const cv::Rect& b) {
        return std::tie(a.x, a.y, a.width, a.height) < std::tie(b.x, b.y, b.width, b.height);
    });
    return rects;
}

class SplitDetectionTest : public testing::TestWithParam<PhotoCase> {
protected:
    // Loaded once for all photos, since the detector is only read from after that.
    static void SetUpTestSuite() { ASSERT_TRUE(s_detector.LoadCascade(ORVANTA_CASCADE)); }

    static inline FaceDetector s_detector;
};

TEST_P(SplitDetectionTest, LevelRangesTogetherGiveExactlyTheCandidatesOfOneSearch) {
    const cv::Mat picture = Picture(GetParam());
    // One search over all sizes on the colour picture, as OpenCV makes it.
    cv::CascadeClassifier cascade(ORVANTA_CASCADE);
    std::vector<cv::Rect> whole;
    // Zero neighbours turns off OpenCV's grouping, so this returns the raw candidates. Grouped
    // results could not be compared, because hits from different ranges would be merged in one
    // search and not in the other.
    cascade.detectMultiScale(picture, whole, 1.1, 0, cv::CASCADE_DO_CANNY_PRUNING,
                             cv::Size(40, 40));

    // The levels searched one range at a time, on the picture converted to grey once.
    cv::Mat grey;
    cv::cvtColor(picture, grey, cv::COLOR_BGR2GRAY);
    const std::vector<FaceDetector::WindowRange> ranges = s_detector.WindowRanges(picture.size());
    // Ensures that the picture really is split into many ranges; with none, the loop would check
    // nothing.
    ASSERT_GT(ranges.size(), 15u);
    std::vector<cv::Rect> split;
    for (const FaceDetector::WindowRange& range : ranges) {
        ASSERT_LT(range.min.width, range.max.width) << "one size only would be moved to a level";
        for (const cv::Rect& r : s_detector.FindCandidates(grey, range)) {
            // Each candidate must lie within the range that was asked for. Overlapping ranges
            // would show up as duplicates in the comparison at the end.
            EXPECT_GE(r.width, range.min.width);
            EXPECT_LE(r.width, range.max.width);
            split.push_back(r);
        }
    }
    EXPECT_EQ(Sorted(split), Sorted(whole));
}

INSTANTIATE_TEST_SUITE_P(Photos, SplitDetectionTest, testing::ValuesIn(kPhotos),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WindowRangesTest, PictureSmallerThanEveryWindowHasNone) {
    FaceDetector detector;
    ASSERT_TRUE(detector.LoadCascade(ORVANTA_CASCADE));
    // The first level at least 40 pixels wide has a 43-pixel window.
    EXPECT_TRUE(detector.WindowRanges(cv::Size(42, 600)).empty());
    // Either dimension alone can rule out all windows: here the width is ample but 39 rows are too
    // few.
    EXPECT_TRUE(detector.WindowRanges(cv::Size(800, 39)).empty());
    // Only the 43-pixel window fits. The next level is 1.1 times larger, about 47 pixels, and
    // exceeds 45.
    const std::vector<FaceDetector::WindowRange> one = detector.WindowRanges(cv::Size(45, 45));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].min, cv::Size(40, 40));
    EXPECT_EQ(one[0].max, cv::Size(45, 45));
}

class FaceSearchTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_detector.LoadCascade(ORVANTA_CASCADE));
        // The search takes the cascade's content, not its path.
        ASSERT_TRUE(m_search.Load(FaceDetector::ReadCascadeFile(ORVANTA_CASCADE)));
    }

    // Serves as the reference: it searches one picture at a time.
    FaceDetector m_detector;
    FaceSearch m_search;
};

TEST_F(FaceSearchTest, SeveralPicturesAtOnceGiveEachTheFacesOfItsOwnSearch) {
    // Pictures of different sizes, with one face, two, none, and two too small for any window.
    std::vector<cv::Mat> pictures;
    for (const PhotoCase& c : kPhotos) pictures.push_back(Picture(c));
    // At 30 pixels a picture has no window range at all, while at 45 it has exactly one, as
    // WindowRangesTest shows.
    pictures.push_back(pictures[0](cv::Rect(0, 0, 30, 30)).clone());
    pictures.push_back(pictures[0](cv::Rect(0, 0, 45, 45)).clone());
    // Repeated because the division of work among threads can differ from run to run.
    for (int run = 0; run < 3; ++run) {
        const std::vector<std::vector<cv::Rect>> found = m_search.FindFaces(pictures);
        ASSERT_EQ(found.size(), pictures.size());
        for (std::size_t i = 0; i < pictures.size(); ++i)
            EXPECT_EQ(found[i], m_detector.FindFaces(pictures[i])) << i << " run " << run;
    }
}

TEST_F(FaceSearchTest, WorkerFailureIsRethrownAndTheSearchGoesOnWorking) {
    const cv::Mat good = Picture(kPhotos[3]);
    cv::Mat deep;
    good.convertTo(deep, CV_16UC3, 256);  // the detector takes 8-bit pictures only
    // A valid picture goes along with the bad one, so the failure has to reach the caller while
    // other work is under way.
    EXPECT_THROW(m_search.FindFaces({good, deep}), cv::Exception);
    // The same object is used again: a worker lost to the exception, or work left over from the
    // failed call, would show here.
    EXPECT_EQ(m_search.FindFaces({good}),
              std::vector<std::vector<cv::Rect>>{m_detector.FindFaces(good)});
}

// Pictures handed to the search while it runs, as the trainer's reads hand them over: each is
// made only when asked for, after a delay, or not at all (empty, as an unreadable photo).
struct ArrivalCase {
    const char* name;
    std::vector<int> delayMs;  // per picture
    int unreadable;            // the index of the empty picture, or -1
};

void PrintTo(const ArrivalCase& c, std::ostream* os) { *os << c.name; }

class FaceSearchArrivalTest : public FaceSearchTest,
                              public testing::WithParamInterface<ArrivalCase> {};

TEST_P(FaceSearchArrivalTest, PicturesArrivingLateGiveEachTheFacesOfItsOwnSearch) {
    const ArrivalCase& c = GetParam();
    std::vector<cv::Mat> pictures;
    // The index wraps around the photo list, so a case may have more pictures than there are
    // photos.
    for (std::size_t i = 0; i < c.delayMs.size(); ++i)
        pictures.push_back(Picture(kPhotos[i % std::size(kPhotos)]));
    if (c.unreadable >= 0) pictures[c.unreadable] = cv::Mat();
    // Atomic because the callback may run on several threads at once. The vector gets its final
    // size here, since atomics cannot be moved when a vector grows.
    std::vector<std::atomic<int>> asked(pictures.size());
    const std::vector<std::vector<cv::Rect>> found =
        m_search.FindFaces(pictures.size(), [&](std::size_t i) {
            ++asked[i];
            std::this_thread::sleep_for(std::chrono::milliseconds(c.delayMs[i]));
            return pictures[i];
        });
    ASSERT_EQ(found.size(), pictures.size());
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        // Each picture is asked for exactly once, the unreadable one included; a second request
        // would mean reading a photo twice.
        EXPECT_EQ(asked[i], 1) << i;
        // An empty picture keeps its place in the result with an empty list, so the indices of
        // later pictures do not shift.
        const std::vector<cv::Rect> expected =
            pictures[i].empty() ? std::vector<cv::Rect>{} : m_detector.FindFaces(pictures[i]);
        EXPECT_EQ(found[i], expected) << i;
    }
}

// The delays vary which picture is ready first. In FirstArrivesLast picture 0 takes 40 ms while
// the others are immediate, and None asks for no pictures and expects an empty result.
INSTANTIATE_TEST_SUITE_P(
    Arrivals, FaceSearchArrivalTest,
    testing::Values(ArrivalCase{"None", {}, -1}, ArrivalCase{"AllAtOnce", {0, 0, 0, 0, 0, 0}, -1},
                    ArrivalCase{"FirstArrivesLast", {40, 0, 0, 0, 0, 0}, -1},
                    ArrivalCase{"OneAfterAnother", {0, 5, 10, 15, 20, 25}, -1},
                    ArrivalCase{"MiddleOneUnreadable", {0, 0, 10, 0, 0, 0}, 2},
                    ArrivalCase{"LastOneUnreadableAndLate", {0, 0, 0, 0, 0, 30}, 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FaceSearchTest, FailureToGiveAPictureIsRethrownAndTheSearchGoesOnWorking) {
    const std::vector<cv::Mat> pictures{Picture(kPhotos[0]), Picture(kPhotos[3])};
    EXPECT_THROW(m_search.FindFaces(3,
                                    [&](std::size_t i) {
                                        // Only the middle request fails; requests 0 and 2 both
                                        // deliver picture 0.
                                        if (i == 1) throw std::runtime_error("unreadable");
                                        return pictures[i % 2];
                                    }),
                 std::runtime_error);
    EXPECT_EQ(m_search.FindFaces(pictures),
              (std::vector<std::vector<cv::Rect>>{m_detector.FindFaces(pictures[0]),
                                                  m_detector.FindFaces(pictures[1])}));
}

TEST(FaceSearchLoadTest, ContentWithoutCascadeLoadsNothing) {
    for (const char* content :
         {"", "this is no cascade\n",
          "<?xml version=\"1.0\"?>\n<opencv_storage>\n<x>1</x>\n</opencv_storage>\n"}) {
        FaceSearch search;
        EXPECT_FALSE(search.Load(content)) << content;
    }
}

TEST(FaceSearchLoadTest, DetectorsOfAnEndedSearchServeOnlyTheSameCascade) {
    // The eye cascade lies next to the face cascade and finds other things.
    const std::string eyes =
        (std::filesystem::path(ORVANTA_CASCADE).parent_path() / "haarcascade_eye.xml").string();
    const std::vector<cv::Mat> pictures{Picture(kPhotos[0]), Picture(kPhotos[3])};
    std::vector<std::vector<cv::Rect>> faces;
    {
        // The inner scope ends this search before the next begins, so anything it leaves behind
        // for reuse is available to the later ones.
        FaceSearch search;
        ASSERT_TRUE(search.Load(FaceDetector::ReadCascadeFile(ORVANTA_CASCADE)));
        faces = search.FindFaces(pictures);
    }
    {
        FaceSearch search;
        // A failed load in between must not disturb what the following search is given.
        EXPECT_FALSE(search.Load("this is no cascade\n"));
    }
    FaceDetector eyeDetector;
    ASSERT_TRUE(eyeDetector.LoadCascade(eyes));
    FaceSearch search;
    ASSERT_TRUE(search.Load(FaceDetector::ReadCascadeFile(eyes)));
    const std::vector<std::vector<cv::Rect>> found = search.FindFaces(pictures);
    // Equal lists would mean that detectors holding the face cascade had been reused for the eyes.
    EXPECT_NE(found, faces);
    for (std::size_t i = 0; i < pictures.size(); ++i)
        EXPECT_EQ(found[i], eyeDetector.FindFaces(pictures[i])) << i;
}

}  // namespace
