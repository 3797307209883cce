#include "recognition/LbpMatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "common/CliRun.h"
#include "common/Enrolment.h"
#include "common/MessageRecorder.h"
#include "common/OrlFace.h"
#include "common/TempDir.h"
#include "recognition/EvenLight.h"
#include "recognition/LbpScores.h"
#include "recognition/MatchReport.h"
#include "recognition/RecognizeEngine.h"

namespace {

namespace fs = std::filesystem;

struct RelativeCase {
    const char* name;
    std::vector<double> distances;  // `faces` for each person, person after person
    std::vector<double> scores;
    size_t faces = 1;
};

void PrintTo(const RelativeCase& c, std::ostream* os) { *os << c.name; }

class RelativeScoresTest : public testing::TestWithParam<RelativeCase> {};

TEST_P(RelativeScoresTest, ComparesEachWithWhereTheNearerOthersLie) {
    const std::vector<double> scores = LbpRelativeScores(GetParam().distances, GetParam().faces);
    ASSERT_EQ(scores.size(), GetParam().scores.size());
    for (size_t i = 0; i < scores.size(); ++i) EXPECT_DOUBLE_EQ(scores[i], GetParam().scores[i]);
}

constexpr double kRef = kLbpReferenceDistance;

INSTANTIATE_TEST_SUITE_P(
    Cases, RelativeScoresTest,
    testing::Values(
        // The others of 2 are {4, 4, 6}: median 4, standard deviation sqrt(8) / 3, so 2 is
        // scored against 4 - sqrt(2) / 3; those of each 4 are {2, 4, 6}: 4 - sqrt(8 / 3) / 2.
        RelativeCase{"OverTheOthersMedianLessHalfTheirSpread",
                     {4, 2, 4, 6},
                     {4 / (4 - std::sqrt(8.0 / 3) / 2), 2 / (4 - std::sqrt(2.0) / 3),
                      4 / (4 - std::sqrt(8.0 / 3) / 2), 6 / (4 - std::sqrt(8.0 / 9) / 2)}},
        RelativeCase{"TwoPersonsEachOverTheOther", {3, 6}, {0.5, 2}},
        // Two faces each: the first person is as near as their nearer face, 2, against the
        // others' faces {5, 7, 3, 9}: median 7 (the upper of the middle two), spread sqrt(5).
        RelativeCase{"TheNearestFaceOverTheOtherPersonsFaces",
                     {4, 2, 5, 7, 3, 9},
                     {2 / (7 - std::sqrt(5.0) / 2), 5 / (4 - std::sqrt(7.25) / 2),
                      3 / (5 - std::sqrt(3.25) / 2)},
                     2},
        RelativeCase{"OnePersonAgainstTheReference", {2}, {2 / kRef}},
        // The others of either 3 are {3, 6}: median 6 less half of 1.5.
        RelativeCase{"EqualNearestShareTheirScore", {3, 3, 6}, {3 / 5.25, 3 / 5.25, 2}},
        // The others of 1 and of each 2 spread so widely that their median less half the spread
        // is below 0: they are scored against half the median instead, not all named as near.
        RelativeCase{"AFarPersonDoesNotMakeEverybodyNear",
                     {1, 2, 2, 100},
                     {1, 2, 2, 100 / (2 - std::sqrt(2.0 / 9) / 2)}},
        RelativeCase{"EverybodyAtZeroIsNoMatch", {0, 0}, {1, 1}},
        RelativeCase{"NobodyCompared", {}, {}}),
    [](const testing::TestParamInfo<RelativeCase>& info) { return info.param.name; });

// Each score against the other persons' faces, taken apart one person at a time: one face or
// six each, distances drawn freely or from a few values, so that many are equal.
TEST(RelativeScoresTest, EqualsLeavingEachPersonOutInTurn) {
    cv::RNG random(7);
    for (const size_t k : {1u, 6u})
        for (const bool ties : {false, true})
            for (const size_t n : {2u, 3u, 10u, 101u, 1000u}) {
                std::vector<double> faces(n * k);
                for (double& d : faces)
                    d = ties ? 3.0 + 0.5 * random.uniform(0, 5) : random.uniform(3.0, 5.0);
                const std::vector<double> scores = LbpRelativeScores(faces, k);
                ASSERT_EQ(scores.size(), n);
                for (size_t i = 0; i < n; ++i) {
                    std::vector<double> others = faces;
                    others.erase(others.begin() + static_cast<std::ptrdiff_t>(i * k),
                                 others.begin() + static_cast<std::ptrdiff_t>((i + 1) * k));
                    std::sort(others.begin(), others.end());
                    const double median = others[others.size() / 2];
                    double mean = 0, squares = 0;
                    for (const double d : others) mean += d / static_cast<double>(others.size());
                    for (const double d : others) squares += (d - mean) * (d - mean);
                    const double spread = std::sqrt(squares / static_cast<double>(others.size()));
                    const double nearest =
                        *std::min_element(faces.begin() + static_cast<std::ptrdiff_t>(i * k),
                                          faces.begin() + static_cast<std::ptrdiff_t>((i + 1) * k));
                    EXPECT_NEAR(scores[i], nearest / std::max(median - spread / 2, median / 2),
                                1e-12)
                        << k << " faces, ties " << ties << ", " << n << " persons, " << i;
                }
            }
}

TEST(LbpFeaturesTest, SameFaceIsAtDistanceZeroAndBrightnessHardlyMatters) {
    const cv::Mat face = OrlFace(3, 1);
    const LbpPerson person = LbpMatcher::Person(std::vector<cv::Mat>{face});
    EXPECT_EQ(LbpMatcher::Distance(person, LbpMatcher::Features(face)), 0.0);
    // Patterns compare a pixel with its neighbours, so a brighter face keeps them (but where the
    // brightest pixels saturate).
    cv::Mat brighter;
    face.convertTo(brighter, CV_8U, 1.0, 40);

    const cv::Mat other = OrlFace(4, 1);
    EXPECT_GT(LbpMatcher::Distance(person, LbpMatcher::Features(other)),
              2 * LbpMatcher::Distance(person, LbpMatcher::Features(brighter)));
}

TEST(LbpProbeTest, AFaceHeldAslantIsNearerItsOwnFaceTurned) {
    const cv::Mat face = OrlFace(3, 1);
    const LbpPerson person = LbpMatcher::Person(std::vector<cv::Mat>{face});
    for (const double angle : {5.0, -5.0}) {
        cv::Mat aslant;
        cv::warpAffine(face, aslant, cv::getRotationMatrix2D(cv::Point2f(49.5f, 49.5f), angle, 1.0),
                       face.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        const LbpProbe probe = LbpMatcher::Probe(aslant);
        ASSERT_EQ(probe.turned.size(), 2u);
        EXPECT_EQ(probe.face, LbpMatcher::Features(aslant));
        // Turned back, the face is nearer, though blurred by being turned twice.
        EXPECT_LT(LbpMatcher::TurnedDistance(person, probe),
                  0.8 * LbpMatcher::Distance(person, probe.face))
            << angle;
    }

    LbpSettings untouched;
    untouched.turn = 0;
    const LbpProbe plain = LbpMatcher::Probe(face, untouched);
    EXPECT_TRUE(plain.turned.empty());
    EXPECT_EQ(LbpMatcher::TurnedDistance(person, plain, untouched),
              std::numeric_limits<double>::infinity());
}

// Scores where a turned test face brings some persons nearer: `turned` gives each person's
// distance from it.
struct TurnedCase {
    const char* name;
    int turnedPersons;
    std::vector<double> distances, turned;
    std::vector<size_t> asked;    // the persons whose turned distance is asked for, in any order
    std::vector<double> factors;  // each score over the relative score of its distance
};

void PrintTo(const TurnedCase& c, std::ostream* os) { *os << c.name; }

class TurnedScoresTest : public testing::TestWithParam<TurnedCase> {};

TEST_P(TurnedScoresTest, OnlyTheNearestMoveAndOverTheSameReference) {
    const TurnedCase& c = GetParam();
    LbpSettings settings;
    settings.turnedPersons = c.turnedPersons;
    std::vector<size_t> asked;
    const std::vector<double> scores = LbpScores(
        c.distances, 1,
        [&](size_t i) {
            asked.push_back(i);
            return c.turned[i];
        },
        settings);
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, c.asked);
    const std::vector<double> relative = LbpRelativeScores(c.distances, 1);
    ASSERT_EQ(scores.size(), c.factors.size());
    for (size_t i = 0; i < scores.size(); ++i)
        EXPECT_DOUBLE_EQ(scores[i], relative[i] * c.factors[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TurnedScoresTest,
    testing::Values(
        TurnedCase{
            "NearerWhenTurnedScoresLower", 2, {4, 2, 5, 3}, {2, 1, 1, 3}, {1, 3}, {1, 0.5, 1, 1}},
        // Person 2 would be nearest turned, but was not among the two nearest as it is.
        TurnedCase{"OnlyTheNearestAsItIsAreTurned", 2, {2, 3, 4}, {3, 3, 0.5}, {0, 1}, {1, 1, 1}},
        TurnedCase{"FartherWhenTurnedKeepsItsScore", 3, {2, 3}, {4, 6}, {0, 1}, {1, 1}},
        // Equal distances: the lower index is the nearer one.
        TurnedCase{
            "EqualDistancesTheLowerIndexFirst", 1, {3, 3, 6}, {1.5, 1.5, 6}, {0}, {0.5, 1, 1}},
        TurnedCase{"NoneTurned", 0, {2, 3}, {1, 1}, {}, {1, 1}},
        TurnedCase{"NobodyCompared", 20, {}, {}, {}, {}}),
    [](const testing::TestParamInfo<TurnedCase>& info) { return std::string(info.param.name); });

// Patterns read by shifting the whole face with warpAffine, one neighbour at a time: the way the
// interpolated neighbours are defined.
cv::Mat WarpedPatterns(const cv::Mat& face, int radius) {
    cv::Mat grey;
    face.convertTo(grey, CV_32F);
    const cv::Rect inner(radius, radius, grey.cols - 2 * radius, grey.rows - 2 * radius);
    cv::Mat codes = cv::Mat::zeros(inner.size(), CV_8U);
    for (int n = 0; n < 8; ++n) {
        const double angle = 2.0 * CV_PI * n / 8;
        const cv::Mat shift = (cv::Mat_<double>(2, 3) << 1, 0, -radius * std::cos(angle), 0, 1,
                               radius * std::sin(angle));
        cv::Mat neighbour;
        cv::warpAffine(grey, neighbour, shift, grey.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                       cv::BORDER_REPLICATE);
        const cv::Mat set = neighbour(inner) >= grey(inner) - 1e-3f;
        cv::Mat bit;
        set.convertTo(bit, CV_8U, 1.0 / 255.0);
        codes += bit * (1 << n);
    }
    return codes;
}

struct PatternCase {
    const char* name;
    int radius;
    cv::Mat (*face)();
};

void PrintTo(const PatternCase& c, std::ostream* os) { *os << c.name; }

class PatternsTest : public testing::TestWithParam<PatternCase> {};

TEST_P(PatternsTest, AreThoseOfShiftingTheFaceWithWarpAffine) {
    const cv::Mat face = GetParam().face();
    const cv::Mat expected = WarpedPatterns(face, GetParam().radius);
    const cv::Mat codes = LbpMatcher::Patterns(face, GetParam().radius);
    ASSERT_EQ(codes.size(), expected.size());
    EXPECT_EQ(cv::countNonZero(codes != expected), 0);
}

cv::Mat RealFace() { return OrlFace(5, 3); }
cv::Mat Noise() {
    cv::Mat noise(100, 100, CV_8U);
    cv::RNG(7).fill(noise, cv::RNG::UNIFORM, 0, 256);
    return noise;
}
// Neighbours equal to the centre, where interpolation decides the bit.
cv::Mat Flat() { return cv::Mat(100, 100, CV_8U, cv::Scalar::all(90)); }
cv::Mat Steps() {
    cv::Mat steps(100, 100, CV_8U);
    for (int y = 0; y < steps.rows; ++y)
        for (int x = 0; x < steps.cols; ++x)
            steps.at<uchar>(y, x) = static_cast<uchar>((x / 3 + y / 5) % 2 * 7 + 100);
    return steps;
}
// A cut-out part of a larger picture, as the matcher takes the face without its rim.
cv::Mat Inner() { return RealFace()(cv::Rect(4, 4, 92, 92)); }

INSTANTIATE_TEST_SUITE_P(
    Faces, PatternsTest,
    testing::Values(PatternCase{"RealFaceRadius1", 1, RealFace},
                    PatternCase{"RealFaceRadius2", 2, RealFace},
                    PatternCase{"RealFaceRadius3", 3, RealFace},
                    PatternCase{"NoiseRadius2", 2, Noise}, PatternCase{"NoiseRadius3", 3, Noise},
                    PatternCase{"FlatRadius2", 2, Flat}, PatternCase{"StepsRadius1", 1, Steps},
                    PatternCase{"StepsRadius2", 2, Steps},
                    PatternCase{"InnerPartRadius2", 2, Inner}),
    [](const testing::TestParamInfo<PatternCase>& info) { return info.param.name; });

// The features as they are defined, computed plainly from the patterns: for every cell, the
// share of each uniform pattern (at most two 0/1 changes around the circle; in increasing order,
// the others sharing one last bin), times the cell's weight, square-rooted.
LbpFeatures DefinedFeatures(const cv::Mat& face, const LbpSettings& settings) {
    std::vector<int> bins(256);
    int uniform = 0;
    for (int p = 0; p < 256; ++p) {
        int changes = 0;
        for (int b = 0; b < 8; ++b) changes += ((p >> b) & 1) != ((p >> ((b + 1) % 8)) & 1);
        bins[p] = changes <= 2 ? uniform++ : -1;
    }
    for (int& bin : bins) bin = bin < 0 ? uniform : bin;
    const int binCount = uniform + 1;

    // The patterns are those of the face evened out for light.
    const cv::Mat lit = settings.photometric ? EvenLight(face) : face;
    const cv::Mat inner = lit(cv::Rect(settings.rim, settings.rim, face.cols - 2 * settings.rim,
                                       face.rows - 2 * settings.rim));
    std::vector<cv::Mat> rings{LbpMatcher::Patterns(inner, settings.radius)};
    if (settings.secondRadius > 0) {
        const int cut = settings.secondRadius - settings.radius;
        cv::Mat widened;
        cv::copyMakeBorder(LbpMatcher::Patterns(inner, settings.secondRadius), widened, cut, cut,
                           cut, cut, cv::BORDER_REPLICATE);
        rings.push_back(widened);
    }
    const int grid = settings.grid;
    auto span = [&](int c, int size) {
        return settings.overlap ? cv::Range(c * size / (grid + 1), (c + 2) * size / (grid + 1))
                                : cv::Range(c * size / grid, (c + 1) * size / grid);
    };
    LbpFeatures features;
    for (int cy = 0; cy < grid; ++cy) {
        for (int cx = 0; cx < grid; ++cx) {
            const bool inside = cx > 0 && cy > 0 && cx < grid - 1 && cy < grid - 1;
            const double weight = inside ? settings.centre : 1.0;
            for (const cv::Mat& codes : rings) {
                const cv::Mat cell = codes(span(cy, codes.rows), span(cx, codes.cols));
                std::vector<int> counts(binCount);
                for (int y = 0; y < cell.rows; ++y)
                    for (int x = 0; x < cell.cols; ++x) ++counts[bins[cell.at<uchar>(y, x)]];
                for (const int n : counts)
                    features.push_back(static_cast<float>(
                        std::sqrt(weight * n / static_cast<double>(cell.total()))));
            }
        }
    }
    return features;
}

struct FeaturesCase {
    const char* name;
    cv::Mat (*face)();
    void (*set)(LbpSettings&);
};

void PrintTo(const FeaturesCase& c, std::ostream* os) { *os << c.name; }

class FeaturesTest : public testing::TestWithParam<FeaturesCase> {};

// To the last bit: the distances, and so every score, rest on these floats.
TEST_P(FeaturesTest, AreTheSquareRootedSharesOfTheCellsPatterns) {
    LbpSettings settings;
    GetParam().set(settings);
    const cv::Mat face = GetParam().face();
    const LbpFeatures expected = DefinedFeatures(face, settings);
    const LbpFeatures features = LbpMatcher::Features(face, settings);
    ASSERT_EQ(features.size(), expected.size());
    for (size_t i = 0; i < features.size(); ++i)
        ASSERT_EQ(features[i], expected[i]) << "value " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Faces, FeaturesTest,
    testing::Values(
        FeaturesCase{"RealFace", RealFace, [](LbpSettings&) {}},
        FeaturesCase{"Noise", Noise, [](LbpSettings&) {}},
        FeaturesCase{"Flat", Flat, [](LbpSettings&) {}},
        FeaturesCase{"OverlappingCells", RealFace, [](LbpSettings& s) { s.overlap = true; }},
        FeaturesCase{"SecondRing", RealFace, [](LbpSettings& s) { s.secondRadius = 3; }},
        FeaturesCase{"WeightedCentre", RealFace, [](LbpSettings& s) { s.centre = 1.5; }},
        // Cells of 17 or 18 pixels a side, larger than the usual ones.
        FeaturesCase{"FewLargeCells", Noise, [](LbpSettings& s) { s.grid = 5; }},
        FeaturesCase{"NoRimRadius1", Steps,
                     [](LbpSettings& s) {
                         s.rim = 0;
                         s.radius = 1;
                     }}),
    [](const testing::TestParamInfo<FeaturesCase>& info) { return info.param.name; });

// The cells that differ most are left out of a distance, so a band over the eyes (it darkens
// about a tenth of the cells) costs far less than the same band counted in full, and the covered
// face stays much nearer its own person than another person's face is.
TEST(LbpFeaturesTest, ACoveredPartOfTheFaceCostsLittle) {
    const cv::Mat face = OrlFace(3, 1);
    cv::Mat covered = face.clone();
    covered(cv::Rect(0, 30, 100, 14)).setTo(40);
    const LbpPerson person = LbpMatcher::Person(std::vector<cv::Mat>{face});
    const LbpFeatures probe = LbpMatcher::Features(covered);

    LbpSettings untrimmed;
    untrimmed.trim = 0;
    const LbpPerson personUntrimmed = LbpMatcher::Person(std::vector<cv::Mat>{face}, untrimmed);
    const double inFull =
        LbpMatcher::Distance(personUntrimmed, LbpMatcher::Features(covered, untrimmed), untrimmed);
    EXPECT_LT(LbpMatcher::Distance(person, probe), 0.6 * inFull);
    EXPECT_LT(2 * LbpMatcher::Distance(person, probe),
              LbpMatcher::Distance(person, LbpMatcher::Features(OrlFace(4, 1))));
}

// Four real people (orl/s03 to s06) enrolled from six photos each, probed with two further photos
// of each, and a fifth person (s07) who is not enrolled.
class LabelledGalleryTest : public testing::Test {
protected:
    static constexpr int kPersons = 4;

    static void SetUpTestSuite() {
        MessageRecorder quiet;
        s_gallery = new TempDir;
        const std::string cascade = CopyCascadeInto(s_gallery->Path());
        for (int p = 1; p <= kPersons; ++p) {
            std::array<std::string, 6> photos;
            for (int k = 1; k <= 6; ++k) photos[k - 1] = Portrait(p, k);
            CFaceTrain trainer(cascade);
            ASSERT_EQ(trainer.LoadFaces(photos), "");
            trainer.Train(trainer.m_faces);
            ASSERT_EQ(trainer.SaveTraining("Person " + std::to_string(p), "", "", "").id, p);
        }
    }
    static void TearDownTestSuite() { delete s_gallery; }

    // The seed photos are tight crops the cascade misses: enlarged and framed as a portrait.
    static std::string Portrait(int person, int photo) {
        char name[32];
        std::snprintf(name, sizeof name, "orl/s%02d/%02d.png", person + 2, photo);
        cv::Mat face = cv::imread(TestData(name), cv::IMREAD_COLOR);
        cv::resize(face, face, cv::Size(), 3.0, 3.0, cv::INTER_CUBIC);
        cv::copyMakeBorder(face, face, 60, 60, 60, 60, cv::BORDER_CONSTANT, cv::Scalar::all(102));
        const std::string path = (s_gallery->Path() / ("p" + std::to_string(person) + "_" +
                                                       std::to_string(photo) + ".jpg"))
                                     .string();
        cv::imwrite(path, face);
        return path;
    }

    MatchResult Match(MatchMethod method, int person, int photo) {
        CRecognizeEngine engine;
        engine.SetupPaths((s_gallery->Path() / "haarcascade_frontalface_alt.xml").string());
        EXPECT_EQ(engine.OpenProblem(), "");
        engine.m_method = method;
        cv::Mat picture;
        const cv::Mat face = engine.DetectFace(cv::imread(Portrait(person, photo)), picture).face;
        EXPECT_FALSE(face.empty());
        const MatchResult result = engine.FindBestMatch(face);
        // As the Recognize dialog and the command-line tool report it.
        PersonStore store(engine.m_db, engine.m_imagesPath);
        m_report = result.bestId == 0 ? kNoMatchMessage : MatchReportText(store, result, method);
        return result;
    }

    static inline TempDir* s_gallery = nullptr;
    std::string m_report;  // of the last Match
};

TEST_F(LabelledGalleryTest, LbpNamesTheRightPersonOrNobodyAndSaysWhichMatcherItWas) {
    int named = 0;
    for (int p = 1; p <= kPersons; ++p) {
        for (int photo : {7, 8}) {
            const MatchResult result = Match(MatchMethod::Lbp, p, photo);
            if (result.bestId == 0) {
                EXPECT_EQ(m_report, "Sorry No Face was found");
                continue;
            }
            ++named;
            EXPECT_EQ(result.bestId, p) << "photo " << photo << " of person " << p;
            // The certainty's word follows the method; this gallery has no look-alikes.
            const std::string named = " Face Found\n\n Name: Person " + std::to_string(p) +
                                      " \n\n Address:  \n\n Occupation:  \n\n Extra "
                                      "Information:  \n\n Matched by local binary patterns \n\n";
            EXPECT_EQ(m_report.substr(0, named.size()), named);
            const std::string certainty = m_report.substr(named.size());
            EXPECT_TRUE(certainty == " Certainty: high \n\n" ||
                        certainty == " Certainty: medium \n\n" ||
                        certainty == " Certainty: low \n\n")
                << m_report;
        }
    }
    EXPECT_GE(named, 7);
}

TEST_F(LabelledGalleryTest, LbpSaysNobodyForAPersonNotEnrolled) {
    for (int photo : {7, 8}) {
        const MatchResult result = Match(MatchMethod::Lbp, 5, photo);
        EXPECT_EQ(result.bestId, 0) << "photo " << photo;
        EXPECT_EQ(m_report, "Sorry No Face was found");
        EXPECT_EQ(result.persons.size(), static_cast<size_t>(kPersons));
    }
}

// the eigenface score compares each person in their own eigen space; those spaces are not
// comparable across persons, and it names the wrong person for most of these photos. That is
// the behaviour the program keeps by default.
TEST_F(LabelledGalleryTest, EigenScoreKeepsItsKnownFailure) {
    int right = 0;
    for (int p = 1; p <= kPersons; ++p)
        for (int photo : {7, 8}) right += Match(MatchMethod::Eigen, p, photo).bestId == p;
    EXPECT_LT(right, 2 * kPersons / 2);
}

// The command line chooses the matcher; without --method the report is the eigenface score's,
// word for word.
TEST_F(LabelledGalleryTest, RecogniseTakesTheMethodByName) {
    const std::string folder = s_gallery->Path().string();
    const std::string photo = Portrait(2, 7);

    const CliRun eigen = RunCli(folder, {"recognise", photo});
    EXPECT_EQ(eigen.out.find("Matched by"), std::string::npos) << eigen.out;
    EXPECT_EQ(RunCli(folder, {"recognise", "--method", "eigen", photo}).out, eigen.out);

    const CliRun lbp = RunCli(folder, {"recognise", "--method", "lbp", photo});
    EXPECT_EQ(lbp.exitCode, 0) << lbp.err;
    EXPECT_EQ(lbp.out.find(" Face Found\n\n Name: Person 2 \n\n Address:  \n\n Occupation:  \n\n"
                           " Extra Information:  \n\n Matched by local binary patterns \n\n"
                           " Certainty: "),
              0u)
        << lbp.out;
    const CliRun json = RunCli(folder, {"recognise", "--method", "lbp", "--json", photo});
    EXPECT_NE(json.out.find("\"match\": 2,"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find(", \"method\": \"lbp\", \"certainty\": \""), std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find(", \"strangerShare\": "), std::string::npos) << json.out;
    EXPECT_EQ(RunCli(folder, {"recognise", "--json", photo}).out.find("method"), std::string::npos);

    const CliRun stranger = RunCli(folder, {"recognise", "--method", "lbp", Portrait(5, 7)});
    EXPECT_EQ(stranger.exitCode, 1);
    EXPECT_EQ(stranger.out, "Sorry No Face was found\n");
    // How near the nearest person came, on standard error.
    EXPECT_NE(stranger.err.find("no match: the nearest person, "), std::string::npos)
        << stranger.err;
    EXPECT_NE(stranger.err.find(", certainty low ("), std::string::npos) << stranger.err;

    const CliRun wrong = RunCli(folder, {"recognise", "--method", "LBP", photo});
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_NE(wrong.err.find("--method needs one of eigen, lbp, got \"LBP\""), std::string::npos)
        << wrong.err;
}

}  // namespace
