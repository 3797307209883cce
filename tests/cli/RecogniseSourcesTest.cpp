/*
 * Checks what recognise does with sources other than one face in one photo: every face of a
 * picture, several pictures, video files and a camera. The videos are made during the test from
 * still photos at 10 frames a second and handed over by path. Frames count from 0, so frame n is
 * reported at n / 10 seconds. A video ends in a single report, for the first frame that matches or
 * else for the last one with a face; failures exit with 2 and leave stdout empty.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <QJsonArray>
#include <QJsonObject>
#include <opencv2/imgcodecs.hpp>

#include "common/CliRun.h"
#include "common/JsonLines.h"
#include "common/SuiteGalleryTest.h"
#include "common/TempDir.h"
#include "common/TestVideo.h"

namespace {

namespace fs = std::filesystem;

// Grace (id 1) and Eileen (id 2) enrolled once for the suite from photos; each test works on a
// copy.
class RecogniseSourcesTest : public SuiteGalleryTest {
protected:
    static void SetUpTestSuite() { EnrolForSuite({"Grace", "Eileen"}); }

    void SetUp() override { CopyToWork(); }

    CliRun Recognise(std::vector<std::string> args) const {
        args.insert(args.begin(), "recognise");
        return RunCli(m_work.Path(), args);
    }

    // Writes count frames, asking the callback for each by its number, and returns the path to
    // pass to --video. The file lives in m_videos, so it is gone once the test ends.
    std::string Video(const std::string& name, int count,
                      const std::function<cv::Mat(int)>& frame) const {
        WriteVideo(m_videos.File(name), count, 10, frame);
        return m_videos.File(name);
    }

    TempDir m_videos;
};

TEST_F(RecogniseSourcesTest, AllFacesMatchesEachFaceInTheDetectorsOrderWithItsBox) {
    const std::string photo = TestData("astronaut.png");
    const CliRun faces = RunCli(m_work.Path(), {"faces", photo});
    ASSERT_EQ(faces.exitCode, 0);
    // astronaut.png: the suit's false detection first, then her face.
    EXPECT_EQ(faces.out, photo + ": 512x512, 2 faces\n  265 323 72 72\n  176 65 98 98\n");

    const CliRun json = Recognise({"--all-faces", "--json", photo});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    const std::vector<QJsonObject> lines = JsonLines(json.out);
    // Must be an ASSERT, since the loop reads both lines by index.
    ASSERT_EQ(lines.size(), 2u);
    const int boxes[2][4] = {{265, 323, 72, 72}, {176, 65, 98, 98}};
    for (int i = 0; i < 2; ++i) {
        // Faces are numbered from 1 in the report, while the vector counts from 0.
        EXPECT_EQ(lines[i]["face"].toInt(), i + 1);
        const QJsonObject box = lines[i]["box"].toObject();
        EXPECT_EQ(box["x"].toInt(), boxes[i][0]);
        EXPECT_EQ(box["y"].toInt(), boxes[i][1]);
        EXPECT_EQ(box["width"].toInt(), boxes[i][2]);
        EXPECT_EQ(box["height"].toInt(), boxes[i][3]);
        // Each face is compared with the whole gallery, so both enrolled persons are listed for
        // each.
        EXPECT_EQ(lines[i]["persons"].toArray().size(), 2);
    }
    // The first face's outcome is the one recognise gives without --all-faces.
    const std::vector<QJsonObject> first = JsonLines(Recognise({"--json", photo}).out);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0]["persons"], lines[0]["persons"]);

    const CliRun text = Recognise({"--all-faces", photo});
    // Without --max-score the nearest person is accepted however far off, so even the false
    // detection on the suit is reported as found.
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_TRUE(text.out.starts_with("face 1 at 265 323 72 72:\n Face Found\n")) << text.out;
    EXPECT_NE(text.out.find("\nface 2 at 176 65 98 98:\n Face Found\n"), std::string::npos)
        << text.out;
}

TEST_F(RecogniseSourcesTest, AllFacesOfSeveralPhotosNamesThePhotoAndFailsOneWithoutAFace) {
    // The photo without a face comes last and gets an error line of its own. It makes the exit
    // code 2 even though Grace was matched before it.
    const CliRun run =
        Recognise({"--all-faces", "--json", TestData("grace_hopper.jpg"), TestData("fruits.jpg")});
    EXPECT_EQ(run.exitCode, 2);
    const std::vector<QJsonObject> lines = JsonLines(run.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Text(lines[0]["photo"]), TestData("grace_hopper.jpg"));
    EXPECT_EQ(lines[0]["face"].toInt(), 1);
    EXPECT_EQ(lines[0]["match"].toInt(), 1);
    EXPECT_EQ(Text(lines[1]["photo"]), TestData("fruits.jpg"));
    EXPECT_EQ(Text(lines[1]["error"]), "No face was found in the picture");
}

TEST_F(RecogniseSourcesTest, VideoIsMatchedFromTheFirstFrameWithAMatch) {
    // Frames 0 and 1 show only fruit, so the first possible match is frame 2, at 2 / 10 = 0.20 s.
    // Seven more frames with Grace follow it, and the single JSON line shows that the search
    // reports just the first.
    const std::string video = Video("grace.avi", 10, [](int n) {
        // Two frames without anybody, then Grace.
        return n < 2 ? PhotoOnGround(cv::imread(TestData("fruits.jpg")), 0.9, {0, 0})
                     : MovingPersonFrame(n, 10);
    });
    const CliRun run = Recognise({"--video", video});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with("frame 2 at 0.20 s:\n Face Found\n\n Name: Grace \n"))
        << run.out;

    const CliRun json = Recognise({"--json", "--video", video});
    const std::vector<QJsonObject> lines = JsonLines(json.out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["frame"].toInt(), 2);
    EXPECT_DOUBLE_EQ(lines[0]["seconds"].toDouble(), 0.2);
    EXPECT_EQ(lines[0]["match"].toInt(), 1);
}

TEST_F(RecogniseSourcesTest, VideoWithoutAMatchReportsItsLastFrameWithAFace) {
    // Lionel Messi, whom nobody enrolled matches strongly.
    const std::string video = Video("messi.avi", 4, [](int n) {
        // The offset moves 6 further with each frame, from 0 to 18 over the four frames, so no two
        // frames are alike.
        return PhotoOnGround(cv::imread(TestData("messi5.jpg")), 1.1, {n * 6, 40});
    });
    // A limit of 0 turns down any score above it, so no frame matches and the whole video is
    // searched. The report is then for frame 3, the last of the four, at 3 / 10 = 0.30 s.
    const CliRun run = Recognise({"--max-score", "0", "--video", video});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.starts_with("frame 3 at 0.30 s:\nSorry No Face was found\n")) << run.out;
    EXPECT_NE(run.err.find("no match in the 4 frames searched of " + video +
                           "; the last with a face was frame 3 at 0.30 s"),
              std::string::npos)
        << run.err;
}

// Both parts are functions because the paths are not known when the cases are listed: the
// temporary folder exists only while a test runs. args may also create the files it names, and err
// gets the finished arguments so that it can quote a path from them.
struct SourceFailure {
    const char* name;
    std::function<std::vector<std::string>(const TempDir& videos)> args;
    std::function<std::string(const std::vector<std::string>& args)> err;
};

// Names the case in test listings.
void PrintTo(const SourceFailure& c, std::ostream* os) { *os << c.name; }

class RecogniseSourceFailureTest : public RecogniseSourcesTest,
                                   public testing::WithParamInterface<SourceFailure> {};

TEST_P(RecogniseSourceFailureTest, IsAnErrorWithTheReason) {
    // Called once and before the run, because it may write the video; the same list then builds
    // the expected message.
    const std::vector<std::string> args = GetParam().args(m_videos);
    const CliRun run = Recognise(args);
    EXPECT_EQ(run.exitCode, 2);
    // The whole of stderr is compared, so an extra warning would also fail the case.
    EXPECT_EQ(run.err, GetParam().err(args));
    EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Sources, RecogniseSourceFailureTest,
    testing::Values(
        SourceFailure{
            "VideoWithoutAFace",
            [](const TempDir& videos) {
                // Five frames are written, the number the expected message gives as searched.
                WriteVideo(videos.File("fruits.avi"), 5, 10, [](int n) {
                    return PhotoOnGround(cv::imread(TestData("fruits.jpg")), 0.9, {n * 4, 0});
                });
                return std::vector<std::string>{"--video", videos.File("fruits.avi")};
            },
            [](const std::vector<std::string>& a) {
                // a[1] is the video's path; a[0] is the option --video.
                return "No face was found in any of the 5 frames of " + a[1] + "\n";
            }},
        SourceFailure{"NoSuchCamera",
                      [](const TempDir&) {
                          // The case relies on the machine having no camera with this number.
                          return std::vector<std::string>{"--camera", "97"};
                      },
                      [](const std::vector<std::string>&) {
                          return std::string("cannot open camera 97: no such camera\n");
                      }},
        SourceFailure{"AllFacesOfAVideo",
                      [](const TempDir&) {
                          // a.avi is never created. The expected text is about the options alone,
                          // so the combination has to be refused before any complaint about the
                          // file is printed.
                          return std::vector<std::string>{"--all-faces", "--video", "a.avi"};
                      },
                      [](const std::vector<std::string>&) {
                          return std::string(
                              "orvanta-cli recognise: --all-faces is for photos\n(see "
                              "'orvanta-cli recognise --help')\n");
                      }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
