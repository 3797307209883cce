/*
 * Runs the command-line program's enrol command on generated videos and on camera arguments, and
 * checks its exit code, both output streams and the files it leaves. Videos are written to one
 * temporary folder and the program runs in another, so the files counted there are the program's
 * own or the copied cascade. The success test follows the paths printed for the captured frames
 * and feeds one back to recognise. The failure cases share a single test body, which builds the
 * arguments, runs the command and requires an exact message and no saved files.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <opencv2/imgcodecs.hpp>

#include "common/CliRun.h"
#include "common/Enrolment.h"
#include "common/TempDir.h"
#include "common/TestVideo.h"
#include "common/TextLines.h"

namespace {

namespace fs = std::filesystem;

// The files in the folder whose names start so.
int FilesIn(const fs::path& folder, const std::string& start = "") {
    // A folder that was never created counts as empty. The directory iterator would throw on it,
    // and the failure cases expect no files either way.
    if (!fs::exists(folder)) return 0;
    return int(std::count_if(fs::directory_iterator(folder), fs::directory_iterator(),
                             [&](const fs::directory_entry& file) {
                                 // Every name starts with the empty string, so the default
                                 // argument counts all entries.
                                 return file.path().filename().string().starts_with(start);
                             }));
}

class CaptureCliTest : public testing::Test {
protected:
    // The commands in these tests name no cascade, so it has to lie in the folder they run in.
    void SetUp() override { CopyCascadeInto(m_work.Path()); }

    // Adds ".avi" to the name and returns the full path, ready to be an argument.
    std::string Video(const std::string& name, int count, double fps,
                      const std::function<cv::Mat(int)>& frame) const {
        const std::string path = m_videos.File(name + ".avi");
        WriteVideo(path, count, fps, frame);
        return path;
    }

    CliRun Run(std::vector<std::string> args) const { return RunCli(m_work.Path(), args); }

    // Kept apart so that the source videos never mix with what the program writes.
    TempDir m_videos, m_work;
};

TEST_F(CaptureCliTest, EnrolFromAVideoTakesSixFramesAndSavesThePerson) {
    // Thirty frames at 10 a second make a video of three seconds, far more frames than the six to
    // be taken.
    const std::string video =
        Video("grace", 30, 10, [](int n) { return MovingPersonFrame(n, 30); });
    const CliRun run = Run({"enrol", "--video", video, "--name", "Grace"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "1\n");
    const std::vector<std::string> lines = Lines(run.err);
    // Six lines for the frames and two closing ones. An assertion, because the indexes below would
    // otherwise run past the end.
    ASSERT_EQ(lines.size(), 8u) << run.err;
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(lines[i].starts_with("took frame ")) << lines[i];
        // The path follows the last ": ", and 2 skips those two characters. Without a ": " the sum
        // wraps round to 1, and the leftover text fails the folder check.
        const std::string path = lines[i].substr(lines[i].rfind(": ") + 2);
        EXPECT_EQ(fs::path(path).parent_path(), m_work.Path() / "captures") << lines[i];
        EXPECT_TRUE(fs::exists(path)) << path;
    }
    EXPECT_EQ(lines[6], "Training Done.");
    EXPECT_EQ(lines[7], "Training Data has been Saved.");
    EXPECT_EQ(FilesIn(m_work.Path() / "captures"), 6);
    // The prefix is the person's number, printed as 1 above. It is enough to pick out the files
    // because nobody else is enrolled here.
    EXPECT_EQ(FilesIn(m_work.Path() / "images", "1"), 13) << "the person's thirteen files";

    // A frame of the video is recognised as the person enrolled from it.
    const CliRun recognised = Run({"recognise", lines[3].substr(lines[3].rfind(": ") + 2)});
    EXPECT_EQ(recognised.exitCode, 0) << recognised.err;
}

// One command line that must fail. The arguments are built by a function because the videos have
// to be written first, into a folder known only while the test runs.
struct FailureCase {
    const char* name;
    // The arguments after "enrol", given the test's video folder.
    std::function<std::vector<std::string>(const TempDir& videos)> args;
    int exitCode;
    // Builds the whole expected message from the final arguments. These start with "enrol", so
    // a[1] is the option and a[2] its value, such as the path of the video.
    std::function<std::string(const std::vector<std::string>& args)> err;
};

// Names the case in test listings.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class CaptureCliFailureTest : public CaptureCliTest,
                              public testing::WithParamInterface<FailureCase> {};

// The video written into the folder; its path.
std::string VideoIn(const TempDir& videos, const std::string& name, int count, double fps,
                    const std::function<cv::Mat(int)>& frame) {
    // Takes the file name with its ending, unlike the fixture's Video. It is a free function
    // because the cases are built without a fixture object.
    WriteVideo(videos.File(name), count, fps, frame);
    return videos.File(name);
}

TEST_P(CaptureCliFailureTest, FailsWithTheReasonAndSavesNothing) {
    // The case may write its video here, so this has to come before the run.
    std::vector<std::string> args = GetParam().args(m_videos);
    // Shifts the case's own arguments by one; the expected messages count on that.
    args.insert(args.begin(), "enrol");
    const CliRun run = Run(args);
    EXPECT_EQ(run.exitCode, GetParam().exitCode);
    // Compares the complete text, so an extra warning would fail the case as well.
    EXPECT_EQ(run.err, GetParam().err(args)) << run.err;
    EXPECT_EQ(run.out, "");
    // Checks both folders, since frames could be left in captures even when no person reaches
    // images.
    EXPECT_EQ(FilesIn(m_work.Path() / "captures"), 0);
    EXPECT_EQ(FilesIn(m_work.Path() / "images"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, CaptureCliFailureTest,
    testing::Values(
        FailureCase{
            "NoFace",
            [](const TempDir& videos) {
                return std::vector<std::string>{
                    "--video", VideoIn(videos, "fruits.avi", 10, 5, [](int n) {
                        // The value n * 4 changes with each frame, from 0 in the first to 36 in
                        // the tenth, so the frames are not copies of one another.
                        return PhotoOnGround(cv::imread(TestData("fruits.jpg")), 0.9, {n * 4, 0});
                    })};
            },
            2,
            [](const std::vector<std::string>& a) {
                return "No face was found in any frame of " + a[2] + "\n";
            }},
        FailureCase{"TwoFacesInEveryFrame",
                    [](const TempDir& videos) {
                        return std::vector<std::string>{
                            "--video", VideoIn(videos, "two.avi", 10, 5, TwoPersonsFrame)};
                    },
                    2,
                    [](const std::vector<std::string>& a) {
                        return "every frame of " + a[2] +
                               " with a face shows several faces; one person at a time\n";
                    }},
        FailureCase{"EndsEarly",
                    [](const TempDir& videos) {
                        // Four frames at 2 a second, each with one person: every frame can be
                        // used, yet four are fewer than the six needed, and the message gives that
                        // count.
                        return std::vector<std::string>{
                            "--video", VideoIn(videos, "short.avi", 4, 2,
                                               [](int n) { return MovingPersonFrame(n, 4); })};
                    },
                    2,
                    [](const std::vector<std::string>& a) {
                        return a[2] + ": 4 different frames with exactly one face; 6 are needed\n";
                    }},
        FailureCase{"NotAVideo",
                    [](const TempDir& videos) {
                        // Only the ending suggests a video, so the refusal has to come from the
                        // content. The unnamed stream closes at once, and the text is on disk
                        // before the program starts.
                        std::ofstream(videos.File("notes.avi")) << "not a video\n";
                        return std::vector<std::string>{"--video", videos.File("notes.avi")};
                    },
                    2,
                    [](const std::vector<std::string>& a) {
                        return "cannot open " + a[2] + " as a video\n";
                    }},
        FailureCase{"NoSuchCamera",
                    [](const TempDir&) {
                        // Relies on the machine having no camera with so high an index.
                        return std::vector<std::string>{"--camera", "97"};
                    },
                    2,
                    [](const std::vector<std::string>&) {
                        return std::string("cannot open camera 97: no such camera\n");
                    }},
        FailureCase{"VideoAndPhotos",
                    [](const TempDir&) {
                        // Neither file exists. The expected message is about the combination of
                        // arguments, so it must come before any attempt to open them.
                        return std::vector<std::string>{"--video", "a.avi", "photo.jpg"};
                    },
                    2,
                    [](const std::vector<std::string>&) {
                        return std::string(
                            "orvanta-cli enrol: no photos with --video\n(see 'orvanta-cli enrol "
                            "--help')\n");
                    }},
        FailureCase{"CameraNotANumber",
                    [](const TempDir&) {
                        // A value that is not a number is a usage error and names the help page,
                        // unlike the number 97 above, which is well formed but finds no camera.
                        return std::vector<std::string>{"--camera", "front"};
                    },
                    2,
                    [](const std::vector<std::string>&) {
                        return std::string(
                            "orvanta-cli enrol: --camera needs a camera index of 0 or more, got "
                            "\"front\"\n(see 'orvanta-cli enrol --help')\n");
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
