#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "common/StallingVideo.h"
#include "common/TempDir.h"
#include "common/TestVideo.h"
#include "face/CaptureFaces.h"
#include "face/CaptureSource.h"
#include "face/FaceTrain.h"
#include "face/FramePicker.h"

namespace {

using namespace std::chrono_literals;

// --- the videos --------------------------------------------------------------------------------

class CaptureTest : public testing::Test {
public:
    // The test video of that name, written on first use (each test runs in a process of its own).
    static std::string Video(const std::string& name) {
        const std::string path = s_dir->File(name + ".avi");
        if (std::filesystem::exists(path)) return path;
        if (name == "person")
            WriteVideo(path, 30, 10, [](int n) { return MovingPersonFrame(n, 30); });
        else if (name == "nobody")
            WriteVideo(path, 20, 10, [](int n) {
                return PhotoOnGround(cv::imread(TestData("fruits.jpg")), 0.9, {n * 4, 0});
            });
        else if (name == "two")
            WriteVideo(path, 20, 10, TwoPersonsFrame);
        else if (name == "short")
            WriteVideo(path, 3, 2, [](int n) { return MovingPersonFrame(n, 3); });
        else if (name == "still")
            WriteVideo(path, 20, 10, [](int) { return MovingPersonFrame(0, 1); });
        else
            std::ofstream(path) << "not a video at all\n";
        return path;
    }

protected:
    static void SetUpTestSuite() { s_dir = new TempDir; }
    static void TearDownTestSuite() { delete s_dir; }

    void SetUp() override {
        ASSERT_TRUE(m_search.Load(FaceDetector::ReadCascadeFile(ORVANTA_CASCADE)));
    }

    CapturedFrames Capture(const std::string& name) {
        CaptureSource source = CaptureSource::VideoFile(Video(name));
        EXPECT_EQ(source.Open(), "");
        return CaptureEnrolmentFrames(source, m_search);
    }

    static inline TempDir* s_dir = nullptr;
    FaceSearch m_search;
};

// --- the source ----------------------------------------------------------------------------------

TEST_F(CaptureTest, VideoGivesEveryFrameNumberedAndTimedThenEnds) {
    CaptureSource source = CaptureSource::VideoFile(Video("person"));
    ASSERT_EQ(source.Open(), "");
    EXPECT_FALSE(source.IsCamera());
    EXPECT_NEAR(source.StatedSeconds(), 3.0, 1e-9);
    int count = 0;
    while (std::optional<CaptureFrame> frame = source.Next()) {
        EXPECT_EQ(frame->number, count);
        EXPECT_NEAR(frame->seconds, count / 10.0, 1e-9);
        EXPECT_EQ(frame->image.size(), cv::Size(640, 480));
        EXPECT_EQ(frame->image.type(), CV_8UC3);
        ++count;
    }
    EXPECT_EQ(count, 30);
    EXPECT_EQ(source.Problem(), "") << "the end of a video is no failure";
    EXPECT_FALSE(source.Next());
}

struct OpenCase {
    const char* name;
    std::function<CaptureSource()> source;
    std::function<std::string()> problem;
};

// Names the case in test listings.
void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class CaptureOpenTest : public CaptureTest, public testing::WithParamInterface<OpenCase> {};

TEST_P(CaptureOpenTest, SourceThatCannotBeOpenedSaysWhy) {
    CaptureSource source = GetParam().source();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(source.Open(), GetParam().problem());
    EXPECT_EQ(source.Problem(), GetParam().problem());
    EXPECT_LT(std::chrono::steady_clock::now() - start, CaptureSource::kTimeout);
    EXPECT_FALSE(source.Next());
}

INSTANTIATE_TEST_SUITE_P(
    Sources, CaptureOpenTest,
    testing::Values(
        OpenCase{"NotAVideo", [] { return CaptureSource::VideoFile(CaptureTest::Video("notes")); },
                 [] { return "cannot open " + CaptureTest::Video("notes") + " as a video"; }},
        OpenCase{"MissingFile", [] { return CaptureSource::VideoFile("/nonexistent/clip.avi"); },
                 [] { return "cannot read /nonexistent/clip.avi: no such file"; }},
        OpenCase{"Folder", [] { return CaptureSource::VideoFile("/tmp"); },
                 [] { return "cannot read /tmp: no such file"; }},
        OpenCase{"NoSuchCamera", [] { return CaptureSource::Camera(97); },
                 [] { return "cannot open camera 97: no such camera"; }}),
    [](const auto& info) { return std::string(info.param.name); });

// A pipe that is opened for writing only once the test is done: until then a reader of it
// waits, as for a camera that gives nothing.
class SilentPipe {
public:
    explicit SilentPipe(std::string path) : m_path(std::move(path)) {
        EXPECT_EQ(mkfifo(m_path.c_str(), 0600), 0);
    }
    // Lets the stuck reader end: it sees the pipe's end.
    ~SilentPipe() { std::ofstream(m_path).close(); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

TEST_F(CaptureTest, SourceThatNeverAnswersFailsAfterTheTimeout) {
    TempDir dir;
    SilentPipe pipe(dir.File("silent.avi"));
    CaptureSource source = CaptureSource::VideoFile(pipe.Path());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(source.Open(300ms),
              "cannot open " + pipe.Path() + ": it did not answer within 0.3 s");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_FALSE(source.Next());
}

// A video of the person of which only the first half arrives, opened as a capture source.
struct StalledCapture {
    explicit StalledCapture(const std::string& video)
        : stalling(dir.File("stalling.avi"), video),
          path(stalling.Path()),
          source(CaptureSource::VideoFile(path)) {}
    TempDir dir;
    const StallingVideo stalling;
    const std::string path;
    CaptureSource source;
};

TEST_F(CaptureTest, VideoThatStallsFailsAfterTheTimeout) {
    StalledCapture stalled(Video("person"));
    const std::string& path = stalled.path;
    CaptureSource& source = stalled.source;
    ASSERT_EQ(source.Open(), "");
    int frames = 0;
    while (source.Next(500ms)) ++frames;
    EXPECT_GT(frames, 0);
    EXPECT_EQ(source.Problem(), path + " gave no frame within 0.5 s");
}

TEST_F(CaptureTest, PollNeverWaitsAndFailsOnceTheCallerHasWaitedTheTimeout) {
    StalledCapture stalled(Video("person"));
    const std::string& path = stalled.path;
    CaptureSource& source = stalled.source;
    ASSERT_EQ(source.Open(), "");
    // The frames of the half written, polled as they come, until none comes for a while.
    int frames = 0;
    for (auto last = std::chrono::steady_clock::now();
         std::chrono::steady_clock::now() - last < 1s;)
        if (source.Poll(0ms)) {
            ++frames;
            last = std::chrono::steady_clock::now();
        } else {
            std::this_thread::sleep_for(5ms);
        }
    EXPECT_GT(frames, 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(source.Poll(CaptureSource::kTimeout - 1ms));
    EXPECT_FALSE(source.Ended()) << "waited less than the timeout";
    EXPECT_FALSE(source.Poll(CaptureSource::kTimeout));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms) << "Poll waits for nothing";
    EXPECT_TRUE(source.Ended());
    EXPECT_EQ(source.Problem(), path + " gave no frame within 5 s");
    EXPECT_FALSE(source.Next(10ms)) << "a failed source stays failed";
}

// --- picking the frames of an enrolment ----------------------------------------------------------

TEST_F(CaptureTest, VideoOfOnePersonGivesSixFramesSpreadOverItsLength) {
    const CapturedFrames captured = Capture("person");
    ASSERT_EQ(captured.problem, "");
    EXPECT_EQ(captured.searched, 15) << "five frames a second";
    EXPECT_EQ(captured.severalFaces, 0);
    ASSERT_EQ(captured.frames.size(), 6u);
    std::set<int> spans;
    for (std::size_t i = 0; i < captured.frames.size(); ++i) {
        const FaceFrame& f = captured.frames[i];
        if (i > 0) {
            EXPECT_GT(f.frame.number, captured.frames[i - 1].frame.number);
        }
        spans.insert(f.frame.number / 5);
        EXPECT_GT(f.sharpness, 0);
        EXPECT_EQ(f.normalisedFace.size(), cv::Size(100, 100));
    }
    EXPECT_EQ(spans.size(), 6u) << "one frame from each sixth of the video";
}

TEST_F(CaptureTest, WrittenFramesLoadIntoTheTrainerWithTheFacesPicked) {
    const CapturedFrames captured = Capture("person");
    ASSERT_EQ(captured.frames.size(), 6u);
    TempDir dir;
    std::string problem;
    const std::vector<std::string> paths =
        WriteCaptures(captured.frames, dir.Path() / "captures", "person", problem);
    ASSERT_EQ(problem, "");
    ASSERT_EQ(paths.size(), 6u);
    EXPECT_EQ(paths[0],
              (dir.Path() / "captures" /
               ("person-frame" + std::to_string(captured.frames[0].frame.number) + ".png"))
                  .string());
    CFaceTrain trainer(ORVANTA_CASCADE);
    std::array<std::string, 6> six;
    std::copy(paths.begin(), paths.end(), six.begin());
    ASSERT_EQ(trainer.LoadFaces(six), "");
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(cv::norm(trainer.m_faces[i], captured.frames[i].normalisedFace, cv::NORM_INF), 0)
            << i;
}

struct RefusedCase {
    const char* name;
    const char* video;
    std::function<std::string(const std::string& video)> problem;
};

// Names the case in test listings.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class CaptureRefusedTest : public CaptureTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(CaptureRefusedTest, VideoWithoutSixUsableFramesSaysWhy) {
    const CapturedFrames captured = Capture(GetParam().video);
    EXPECT_TRUE(captured.frames.empty());
    EXPECT_EQ(captured.problem, GetParam().problem(Video(GetParam().video)));
}

INSTANTIATE_TEST_SUITE_P(
    Videos, CaptureRefusedTest,
    testing::Values(
        RefusedCase{"NoFace", "nobody",
                    [](const std::string& v) { return "No face was found in any frame of " + v; }},
        RefusedCase{"TwoFacesInEveryFrame", "two",
                    [](const std::string& v) {
                        return "every frame of " + v +
                               " with a face shows several faces; one person at a time";
                    }},
        RefusedCase{"EndsBeforeSixFrames", "short",
                    [](const std::string& v) {
                        return v + ": 3 different frames with exactly one face; 6 are needed";
                    }},
        RefusedCase{"StillPicture", "still",
                    [](const std::string& v) {
                        return v + ": 1 different frame with exactly one face; 6 are needed";
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
