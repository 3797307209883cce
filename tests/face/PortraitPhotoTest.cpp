#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "common/PhotoSet.h"
#include "common/PortraitPhoto.h"
#include "common/TempDir.h"
#include "face/FaceDetector.h"
#include "face/FaceSearch.h"
#include "face/FaceTrain.h"

namespace {

bool SameImage(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

// --- scaling with the proportions kept -------------------------------------------------------

struct ScalePhotoCase {
    const char* name;
    cv::Size in;
    cv::Size picture;
    cv::Size kept;  // empty: the described scaling kept the proportions
};

// Names the case in test listings.
void PrintTo(const ScalePhotoCase& c, std::ostream* os) { *os << c.name; }

class ScalePhotoTest : public testing::TestWithParam<ScalePhotoCase> {};

TEST_P(ScalePhotoTest, KeepsTheProportionsBesideTheDescribedPicture) {
    const ScalePhotoCase& c = GetParam();
    cv::Mat photo(c.in, CV_8UC3);
    cv::randu(photo, 0, 256);
    const FaceDetector::ScaledPhoto scaled = FaceDetector::ScalePhoto(photo);
    EXPECT_TRUE(SameImage(scaled.picture, FaceDetector::ScaleImage(photo)));
    EXPECT_NE(scaled.picture.data, photo.data) << "the picture is the caller's own to draw into";
    EXPECT_EQ(scaled.keptProportions.size(), c.kept);
    if (!scaled.keptProportions.empty()) {
        EXPECT_EQ(scaled.keptProportions.type(), CV_8UC3);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ScalePhotoTest,
    testing::Values(ScalePhotoCase{"Portrait1536x1800", {1536, 1800}, {800, 600}, {512, 600}},
                    ScalePhotoCase{"Portrait3024x4032", {3024, 4032}, {800, 600}, {450, 600}},
                    ScalePhotoCase{"Landscape1096x684", {1096, 684}, {800, 600}, {800, 499}},
                    ScalePhotoCase{"VeryWide", {8000, 601}, {800, 600}, {800, 60}},
                    ScalePhotoCase{"FourByThree", {1600, 1200}, {800, 600}, {}},
                    ScalePhotoCase{"NotScaled", {800, 601}, {800, 601}, {}},
                    ScalePhotoCase{"Small", {640, 480}, {640, 480}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- portrait photos -------------------------------------------------------------------------

class PhotoSearchTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_detector.LoadCascade(ORVANTA_CASCADE)); }

    FaceDetector m_detector;
};

struct PortraitCase {
    const char* name;
    cv::Size size;
    cv::Size searched;  // the picture the face is found in
};

// Names the case in test listings.
void PrintTo(const PortraitCase& c, std::ostream* os) { *os << c.name; }

class PortraitTest : public PhotoSearchTest, public testing::WithParamInterface<PortraitCase> {};

TEST_P(PortraitTest, FaceIsFoundWithTheProportionsKept) {
    const cv::Mat photo = PortraitOf(cv::imread(TestData("grace_hopper.jpg")), GetParam().size);
    // Squeezed into 800 x 600, the face is not found.
    ASSERT_TRUE(m_detector.FindFaces(FaceDetector::ScaleImage(photo)).empty());

    const FaceDetector::PictureFaces found = m_detector.FindFaces(FaceDetector::ScalePhoto(photo));
    EXPECT_EQ(found.picture.size(), GetParam().searched);
    ASSERT_EQ(found.faces.size(), 1u);
    EXPECT_GT(found.faces[0].width, 150);
}

TEST_P(PortraitTest, TrainerLoadsSixPortraitPhotos) {
    TempDir dir;
    const PhotoSet set =
        WritePortraitSet(TestData("grace_hopper.jpg"), GetParam().size, dir.Path(), "grace");
    CFaceTrain trainer(ORVANTA_CASCADE);
    ASSERT_EQ(trainer.LoadFaces(set.training), "");
    EXPECT_EQ(g_pictures[0].size(), GetParam().searched);

    // The outlines, the colour face and the face all come from the picture that was searched.
    FaceDetector::PictureFaces expected =
        m_detector.FindFaces(FaceDetector::ScalePhoto(cv::imread(set.training[0])));
    cv::Mat expectedColour;
    const cv::Mat expectedFace =
        FaceDetector::OutlineAndCut(expected.picture, expected.faces, &expectedColour);
    EXPECT_TRUE(SameImage(g_pictures[0], expected.picture));
    EXPECT_TRUE(SameImage(g_colourFaces[0], expectedColour));
    EXPECT_TRUE(SameImage(trainer.m_faces[0], expectedFace));
}

INSTANTIATE_TEST_SUITE_P(Sizes, PortraitTest,
                         testing::Values(PortraitCase{"Phone1536x1800", {1536, 1800}, {512, 600}},
                                         PortraitCase{"Phone3024x4032", {3024, 4032}, {450, 600}}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- photos searched as before ---------------------------------------------------------------

struct SameCase {
    const char* name;
    const char* file;
    double scale;  // of the test photo, before the search's own scaling
};

// Names the case in test listings.
void PrintTo(const SameCase& c, std::ostream* os) { *os << c.name; }

cv::Mat Photo(const SameCase& c) {
    cv::Mat photo = cv::imread(TestData(c.file), cv::IMREAD_COLOR);
    if (c.scale != 1.0) cv::resize(photo, photo, cv::Size(), c.scale, c.scale, cv::INTER_CUBIC);
    return photo;
}

const SameCase kSameCases[] = {
    {"GraceNotScaled", "grace_hopper.jpg", 1.0},
    {"AstronautTwoFaces", "astronaut.png", 1.0},
    {"MessiSqueezed", "messi5.jpg", 2.0},
    {"MessiSqueezedMore", "messi5.jpg", 3.0},
    {"AstronautFourByThreeSized", "astronaut.png", 1.6},
    {"FruitsNoFaceAnywhere", "fruits.jpg", 2.0},
};

class SameAsDescribedTest : public PhotoSearchTest, public testing::WithParamInterface<SameCase> {};

TEST_P(SameAsDescribedTest, PictureAndFacesAreTheDescribedOnes) {
    const cv::Mat photo = Photo(GetParam());
    const cv::Mat described = FaceDetector::ScaleImage(photo).clone();
    const FaceDetector::PictureFaces found = m_detector.FindFaces(FaceDetector::ScalePhoto(photo));
    EXPECT_TRUE(SameImage(found.picture, described));
    EXPECT_EQ(found.faces, m_detector.FindFaces(described));
}

INSTANTIATE_TEST_SUITE_P(Photos, SameAsDescribedTest, testing::ValuesIn(kSameCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhotoSearchTest, SearchOfSeveralPhotosFindsWhatEachPhotosSearchFinds) {
    std::vector<FaceDetector::ScaledPhoto> photos;
    for (const SameCase& c : kSameCases) photos.push_back(FaceDetector::ScalePhoto(Photo(c)));
    const cv::Mat grace = cv::imread(TestData("grace_hopper.jpg"));
    photos.push_back(FaceDetector::ScalePhoto(PortraitOf(grace, {1536, 1800})));
    photos.push_back(FaceDetector::ScalePhoto(cv::Mat()));
    photos.push_back(FaceDetector::ScalePhoto(PortraitOf(grace, {3024, 4032})));

    FaceSearch search;
    ASSERT_TRUE(search.Load(FaceDetector::ReadCascadeFile(ORVANTA_CASCADE)));
    const std::vector<FaceDetector::PictureFaces> found =
        search.FindPhotoFaces(photos.size(), [&](std::size_t i) { return photos[i]; });
    ASSERT_EQ(found.size(), photos.size());
    for (std::size_t i = 0; i < photos.size(); ++i) {
        const FaceDetector::PictureFaces expected = photos[i].picture.empty()
                                                        ? FaceDetector::PictureFaces{}
                                                        : m_detector.FindFaces(photos[i]);
        EXPECT_TRUE(SameImage(found[i].picture, expected.picture)) << i;
        EXPECT_EQ(found[i].faces, expected.faces) << i;
    }
    EXPECT_EQ(found[photos.size() - 1].picture.size(), cv::Size(450, 600));
}

}  // namespace
