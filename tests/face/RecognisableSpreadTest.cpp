#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "common/TempDir.h"
#include "face/EigenAnalysis.h"
#include "face/FaceDetector.h"
#include "face/ImageFile.h"

namespace {

// A face as recognition sees it: the colour face of the enrolment pipeline, stored as JPEG, read
// back in grey. The ORL photos are tight crops the cascade misses, so each is framed as a portrait
// first (three times the size, a grey border).
cv::Mat StoredFace(FaceDetector& detector, const std::string& orlPhoto) {
    cv::Mat large, framed;
    cv::resize(cv::imread(orlPhoto), large, cv::Size(), 3.0, 3.0, cv::INTER_CUBIC);
    cv::copyMakeBorder(large, framed, 60, 60, 60, 60, cv::BORDER_CONSTANT, cv::Scalar::all(102));
    cv::Mat picture = FaceDetector::ScaleImage(framed).clone(), colour;
    if (detector.DetectFace(picture, &colour).empty()) return {};
    std::vector<unsigned char> file;
    cv::imencode(".jpg", colour, file);
    cv::Mat grey;
    cv::cvtColor(DecodePhoto(file), grey, cv::COLOR_BGR2GRAY);
    return grey;
}

TEST(RecognisableSpreadTest, FacesTooMuchAlikeHaveNone) {
    const cv::Mat face(100, 100, CV_8UC1, cv::Scalar(90));
    std::vector<cv::Mat> faces(6, face);
    faces[1] = cv::Mat(100, 100, CV_8UC1, cv::Scalar(120));
    EXPECT_EQ(RecognisableSpread(CalcEigenSpace(faces, 5), 6), 0.0);
}

// Every six of a real person's photos lie far enough apart, however they are chosen.
class RealPersonTest : public testing::TestWithParam<const char*> {};

TEST_P(RealPersonTest, EverySixOfTheirPhotosAreNoNearCopies) {
    FaceDetector detector;
    ASSERT_TRUE(detector.LoadCascade(ORVANTA_CASCADE));
    std::vector<cv::Mat> faces;
    for (int photo = 1; photo <= 8; ++photo) {
        const std::string path =
            TestData("orl/" + std::string(GetParam()) + "/0" + std::to_string(photo) + ".png");
        faces.push_back(StoredFace(detector, path));
        ASSERT_FALSE(faces.back().empty()) << path;
    }
    std::vector<bool> chosen(faces.size(), false);
    std::fill(chosen.begin(), chosen.begin() + 6, true);
    int sets = 0;
    do {
        std::vector<cv::Mat> six;
        for (std::size_t i = 0; i < faces.size(); ++i)
            if (chosen[i]) six.push_back(faces[i]);
        EXPECT_GE(RecognisableSpread(CalcEigenSpace(six, 5), 6), kMinRecognisableSpread)
            << "set " << sets;
        ++sets;
    } while (std::prev_permutation(chosen.begin(), chosen.end()));
    EXPECT_EQ(sets, 28);
}

INSTANTIATE_TEST_SUITE_P(Orl, RealPersonTest, testing::Values("s03", "s04", "s05", "s06"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
