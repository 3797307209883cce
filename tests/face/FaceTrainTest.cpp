/*
 * Checks CFaceTrain from construction through loading six photos to training on the faces found in
 * them. Loading leaves its results in two places: grey faces in the trainer itself, and pictures,
 * colour faces and paths in globals that the next trainer overwrites. The tests therefore clone
 * the globals before another trainer runs, and get expected values by calling FaceDetector and the
 * rendering functions directly. A failed load comes back as a string, while m_messages holds what
 * was reported as a message, so several tests check both.
 */
#include "face/FaceTrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include <opencv2/imgcodecs.hpp>

#include "common/MessageRecorder.h"
#include "common/PhotoSet.h"
#include "common/TempDir.h"
#include "face/EigenRendering.h"
#include "face/FaceDetector.h"

namespace {

using Paths = std::array<std::string, CFaceTrain::kFaceCount>;

// Counts pixels that are exactly pure red, given here in OpenCV's order of blue 0, green 0, red
// 255. A shade one step off in a single channel does not count.
int RedPixels(const cv::Mat& picture) {
    cv::Mat mask;
    cv::inRange(picture, cv::Scalar(0, 0, 255), cv::Scalar(0, 0, 255), mask);
    return cv::countNonZero(mask);
}

// The photo set is written once per suite because the tests only read it. LoadFailureTest inherits
// these static hooks and gtest runs them for it as well, so each of the two suites works on its
// own folder and photos.
class FaceTrainTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new TempDir;
        s_set = WritePhotoSet(TestData("grace_hopper.jpg"), s_dir->Path(), "grace");
    }
    static void TearDownTestSuite() { delete s_dir; }

    static inline TempDir* s_dir = nullptr;
    static inline PhotoSet s_set;
    // gtest builds a new fixture object for each test, so no recorder is carried over from one
    // test to the next.
    MessageRecorder m_messages;
};

TEST_F(FaceTrainTest, ConstructionDerivesPathsAndMakesFreshFaces) {
    CFaceTrain first(ORVANTA_CASCADE);
    const cv::Mat firstColour = g_colourFaces[0];  // held, so its memory is not reused
    CFaceTrain trainer("/srv/orvanta/haarcascade_frontalface_alt.xml");
    EXPECT_EQ(trainer.m_cascadePath, "/srv/orvanta/haarcascade_frontalface_alt.xml");
    EXPECT_EQ(trainer.m_folder, "/srv/orvanta/");
    EXPECT_EQ(trainer.m_dbPath, "/srv/orvanta/face.db");
    EXPECT_EQ(trainer.m_imagesPath, "/srv/orvanta/images/");
    EXPECT_EQ(trainer.m_threshold, 0.0f);
    for (int i = 0; i < CFaceTrain::kFaceCount; ++i) {
        EXPECT_EQ(trainer.m_faces[i].size(), cv::Size(100, 100));
        EXPECT_EQ(trainer.m_faces[i].type(), CV_8UC1);
        EXPECT_EQ(g_colourFaces[i].size(), cv::Size(100, 100));
        EXPECT_EQ(g_colourFaces[i].type(), CV_8UC3);
    }
    EXPECT_NE(g_colourFaces[0].data, firstColour.data)
        << "each construction replaces the colour faces";
    EXPECT_TRUE(m_messages.Messages().empty()) << "construction reads nothing";
}

TEST_F(FaceTrainTest, LoadFacesFillsTheModuleStateInPictureOrder) {
    CFaceTrain trainer(ORVANTA_CASCADE);
    ASSERT_EQ(trainer.LoadFaces(s_set.training), "");
    EXPECT_TRUE(m_messages.Messages().empty());
    EXPECT_EQ(g_picturePaths, s_set.training);

    FaceDetector detector;
    ASSERT_TRUE(detector.LoadCascade(ORVANTA_CASCADE));
    for (int i = 0; i < CFaceTrain::kFaceCount; ++i) {
        // Picture i is its photo, scaled, with the outline drawn; its face is the one found there.
        cv::Mat expected = FaceDetector::ScaleImage(cv::imread(s_set.training[i])).clone();
        cv::Mat expectedColour(100, 100, CV_8UC3);
        // This call also changes its arguments: it draws the outline into expected and fills
        // expectedColour. It must therefore run before the comparisons below.
        const cv::Mat expectedFace = detector.DetectFace(expected, &expectedColour);
        EXPECT_EQ(cv::norm(g_pictures[i], expected, cv::NORM_INF), 0.0) << i;
        // The comparison above would also pass if neither picture had an outline, so the red
        // pixels are counted as separate proof that one was drawn.
        EXPECT_GT(RedPixels(g_pictures[i]), 300) << i;
        EXPECT_EQ(cv::norm(g_colourFaces[i], expectedColour, cv::NORM_INF), 0.0) << i;
        EXPECT_EQ(cv::norm(trainer.m_faces[i], expectedFace, cv::NORM_INF), 0.0) << i;
    }
}

TEST_F(FaceTrainTest, SecondLoadReplacesTheModuleState) {
    CFaceTrain first(ORVANTA_CASCADE);
    ASSERT_EQ(first.LoadFaces(s_set.training), "");
    CFaceTrain::Faces firstPictures, firstColours;
    for (int i = 0; i < CFaceTrain::kFaceCount; ++i) {
        // Copying a cv::Mat shares its pixels. Cloning keeps the first load's results whatever the
        // second load does to the globals.
        firstPictures[i] = g_pictures[i].clone();
        firstColours[i] = g_colourFaces[i].clone();
    }

    Paths reversed;
    std::reverse_copy(s_set.training.begin(), s_set.training.end(), reversed.begin());
    CFaceTrain second(ORVANTA_CASCADE);
    ASSERT_EQ(second.LoadFaces(reversed), "");
    EXPECT_EQ(g_picturePaths, reversed);
    for (int i = 0; i < CFaceTrain::kFaceCount; ++i) {
        // With six photos in reverse order, position i holds photo 5 - i, so g_pictures[0] must
        // equal the first load's picture 5.
        EXPECT_EQ(cv::norm(g_pictures[i], firstPictures[5 - i], cv::NORM_INF), 0.0) << i;
        EXPECT_EQ(cv::norm(g_colourFaces[i], firstColours[5 - i], cv::NORM_INF), 0.0) << i;
        // The first trainer's faces are read here without a clone: they belong to the object, and
        // a load by another trainer must leave them alone.
        EXPECT_EQ(cv::norm(second.m_faces[i], first.m_faces[5 - i], cv::NORM_INF), 0.0) << i;
    }
}

// --- failed loads ---------------------------------------------------------------------------

enum class Broken { Missing, NotAnImage, NoFace };

struct FailureCase {
    const char* name;
    int picture;  // 1 to 6
    Broken broken;
    const char* message;  // followed by the picture's path
};

// Names the case in test listings.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// Takes WithParamInterface and not TestWithParam, because FaceTrainTest already brings in
// testing::Test and a second copy of that base would be ambiguous.
class LoadFailureTest : public FaceTrainTest, public testing::WithParamInterface<FailureCase> {};

// A good load fills the globals first, then a second trainer fails on one changed path. The
// globals must still describe the good load, so a failing load may not store partial results on
// its way.
TEST_P(LoadFailureTest, NamesThePictureOnceAndLeavesTheLastLoadInPlace) {
    const FailureCase& c = GetParam();
    CFaceTrain good(ORVANTA_CASCADE);
    ASSERT_EQ(good.LoadFaces(s_set.training), "");
    const cv::Mat picture1 = g_pictures[0].clone();

    Paths paths = s_set.training;
    // Case numbers start at 1 and the array at 0, so picture 4 is paths[3]. As a reference, bad
    // changes the list that is loaded and also supplies the end of the expected message.
    std::string& bad = paths[c.picture - 1];
    switch (c.broken) {
        case Broken::Missing:
            bad = s_dir->File("nowhere.jpg");
            break;
        case Broken::NotAnImage:
            bad = s_dir->File("notes.jpg");
            std::ofstream(bad) << "not a picture\n";
            break;
        case Broken::NoFace:
            // This photo can be read, so the load gets past the reading step and fails only when
            // it looks for a face.
            bad = TestData("fruits.jpg");
            break;
    }
    CFaceTrain trainer(ORVANTA_CASCADE);
    EXPECT_EQ(trainer.LoadFaces(paths), c.message + bad);
    EXPECT_TRUE(m_messages.Messages().empty()) << "the caller tells the operator";
    EXPECT_EQ(g_picturePaths, s_set.training);
    EXPECT_EQ(cv::norm(g_pictures[0], picture1, cv::NORM_INF), 0.0);
}

// Pictures 1 and 6 are both covered, so a message that counted from 0 would show at either end of
// the list.
INSTANTIATE_TEST_SUITE_P(
    Pictures, LoadFailureTest,
    testing::Values(
        FailureCase{"FirstMissing", 1, Broken::Missing, "Could not read picture 1: "},
        FailureCase{"FourthNotAnImage", 4, Broken::NotAnImage, "Could not read picture 4: "},
        FailureCase{"SixthMissing", 6, Broken::Missing, "Could not read picture 6: "},
        FailureCase{"FirstFaceless", 1, Broken::NoFace, "No face was found in picture 1: "},
        FailureCase{"ThirdFaceless", 3, Broken::NoFace, "No face was found in picture 3: "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FaceTrainTest, ReadFailureComesBeforeAnyDetection) {
    // Picture 2 shows no face, picture 5 cannot be read: all six are read first.
    Paths paths = s_set.training;
    paths[1] = TestData("fruits.jpg");
    paths[4] = s_dir->File("missing.png");
    CFaceTrain trainer(ORVANTA_CASCADE);
    // If each picture were read and searched in turn, the error would name picture 2 instead.
    EXPECT_EQ(trainer.LoadFaces(paths), "Could not read picture 5: " + paths[4]);
}

TEST_F(FaceTrainTest, MissingCascadeIsReportedOnceForTheWholeLoad) {
    CFaceTrain trainer(s_dir->File("haarcascade_frontalface_alt.xml"));
    // The whole load gives one error without a picture number, since the cascade is shared by all
    // six. It is returned and not recorded as a message, unlike in the direct DetectFace call of
    // the next test.
    EXPECT_EQ(trainer.LoadFaces(s_set.training), "ERROR: Could not load Haar classifier cascade");
    EXPECT_TRUE(m_messages.Messages().empty());
}

TEST_F(FaceTrainTest, DetectFaceWithMissingCascadeGivesNoFace) {
    CFaceTrain trainer(s_dir->File("haarcascade_frontalface_alt.xml"));
    cv::Mat picture = cv::imread(s_set.training[0]);
    const cv::Mat original = picture.clone();
    EXPECT_TRUE(trainer.DetectFace(picture, g_colourFaces[0]).empty());
    EXPECT_EQ(m_messages.Messages(),
              std::vector<std::string>{"ERROR: Could not load Haar classifier cascade"});
    // Without a cascade there is no face to outline, so the caller's picture must come back with
    // every pixel unchanged.
    EXPECT_EQ(cv::norm(picture, original, cv::NORM_INF), 0.0);
}

// --- training -------------------------------------------------------------------------------

TEST_F(FaceTrainTest, TrainingGivesNormalisedTableThresholdAndRenderings) {
    CFaceTrain trainer(ORVANTA_CASCADE);
    ASSERT_EQ(trainer.LoadFaces(s_set.training), "");
    // Drops anything recorded so far, so that the check below speaks for training alone.
    m_messages.Clear();
    trainer.Train(trainer.m_faces);

    EXPECT_TRUE(m_messages.Messages().empty()) << "the caller tells the operator";
    // Train empties the very faces it is given, so code that needs them afterwards has to clone
    // them first.
    for (const cv::Mat& face : trainer.m_faces) EXPECT_TRUE(face.empty());

    for (int j = 0; j < CFaceTrain::kEigenCount; ++j) {
        // Each column is judged by its largest magnitude, sign ignored. A column of 4, -8 and 2
        // divided by 8 becomes 0.5, -1 and 0.25, whose largest magnitude is 1. Scaling by row, or
        // by the signed maximum, would fail here.
        float largest = 0.0f;
        for (int i = 0; i < CFaceTrain::kFaceCount; ++i)
            largest = std::max(largest, std::fabs(trainer.m_normCoeffs[i][j]));
        EXPECT_EQ(largest, 1.0f) << j;
        EXPECT_EQ(trainer.m_eigenFaces[j].type(), CV_32FC1);
        EXPECT_EQ(cv::norm(trainer.m_eigenFaces8[j], RenderEigenFace8(trainer.m_eigenFaces[j]),
                           cv::NORM_INF),
                  0.0);
    }
    EXPECT_GT(trainer.m_threshold, 0.0f);
    EXPECT_LE(trainer.m_threshold, 20.0f);
    EXPECT_EQ(trainer.m_average.type(), CV_32FC1);
    EXPECT_EQ(trainer.m_average8.type(), CV_8UC1);
    EXPECT_EQ(cv::norm(trainer.m_average8, RenderAverage8(trainer.m_average), cv::NORM_INF), 0.0);
}

TEST_F(FaceTrainTest, TwoCopiesOfOnePhotoGiveEqualFacesAndRows) {
    Paths paths = s_set.training;
    paths[3] = paths[0];
    CFaceTrain trainer(ORVANTA_CASCADE);
    ASSERT_EQ(trainer.LoadFaces(paths), "");
    EXPECT_EQ(cv::norm(trainer.m_faces[0], trainer.m_faces[3], cv::NORM_INF), 0.0);
    trainer.Train(trainer.m_faces);
    // Row i of the table belongs to face i, so equal faces must give equal rows. The rows are
    // compared within 0.01 because they are results of float arithmetic, while the faces above
    // must match exactly.
    for (int j = 0; j < CFaceTrain::kEigenCount; ++j)
        EXPECT_NEAR(trainer.m_coeffs[0][j], trainer.m_coeffs[3][j], 1e-2) << j;
}

TEST_F(FaceTrainTest, SixIdenticalFacesGiveZeroTableAndZeroThreshold) {
    // Six equal faces have an average equal to each of them, so every difference from it is zero
    // and so is every coefficient.
    const Paths paths{s_set.training[2], s_set.training[2], s_set.training[2],
                      s_set.training[2], s_set.training[2], s_set.training[2]};
    CFaceTrain trainer(ORVANTA_CASCADE);
    ASSERT_EQ(trainer.LoadFaces(paths), "");
    trainer.Train(trainer.m_faces);
    // Here a column's largest magnitude is 0, and dividing 0 by it would give NaN, which equals
    // nothing and would fail this check. The table must hold plain zeros.
    for (const auto& row : trainer.m_normCoeffs)
        for (float value : row) EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(trainer.m_threshold, 0.0f);
    // Even with no variation between the faces, each eigenface must still have length 1 and not
    // collapse to zero.
    for (int j = 0; j < CFaceTrain::kEigenCount; ++j)
        EXPECT_NEAR(cv::norm(trainer.m_eigenFaces[j]), 1.0, 1e-5) << j;
}

}  // namespace
