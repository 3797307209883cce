/*
 * Runs the train and faces commands of the command-line program and checks exit codes, printed
 * text, JSON and image files. One set of training photos is written per suite and shared, while
 * each test runs in a fresh folder, so whether a cascade is found depends on what the test copies
 * there or passes with --cascade. The failure cases reuse that fixture with short placeholders for
 * the photos, since their paths are not known when the cases are listed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <opencv2/imgcodecs.hpp>

#include "common/CliRun.h"
#include "common/PhotoSet.h"
#include "common/TempDir.h"

namespace {

class CliTest : public testing::Test {
protected:
    // Writes the photos once for all tests of a suite, which only read them. CliFailureTest is a
    // suite of its own and inherits this, so the set is made again for it.
    static void SetUpTestSuite() {
        // Held by a pointer so that the folder goes away in TearDownTestSuite and not at the end
        // of the process.
        s_photos = new TempDir;
        s_set = WritePhotoSet(TestData("grace_hopper.jpg"), s_photos->Path(), "grace");
    }
    static void TearDownTestSuite() { delete s_photos; }

    // Puts the command first, then the training photos in order, then the extra options.
    std::vector<std::string> TrainArgs(std::vector<std::string> extra) const {
        std::vector<std::string> args{"train"};
        args.insert(args.end(), s_set.training.begin(), s_set.training.end());
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    static inline TempDir* s_photos = nullptr;
    static inline PhotoSet s_set;
    TempDir m_dir;
};

TEST_F(CliTest, TrainPrintsThresholdAndNormalisedTable) {
    // The cascade is found in the current folder, as the program expects it.
    std::filesystem::copy_file(ORVANTA_CASCADE, m_dir.File("haarcascade_frontalface_alt.xml"));
    const CliRun result = RunCli(m_dir.Path(), TrainArgs({}));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "Training Done.\n");

    std::istringstream out(result.out);
    std::string word, header;
    // A negative start makes a missing number fail the check that the threshold is above zero.
    double threshold = -1;
    out >> word >> threshold;
    EXPECT_EQ(word, "threshold");
    EXPECT_GT(threshold, 0.0);
    EXPECT_LE(threshold, 20.0);
    // Skipping white space first gets past the end of the threshold line; otherwise getline would
    // return the empty rest of it instead of the header.
    std::getline(out >> std::ws, header);
    // The largest absolute value seen in each of the five columns. Signs are dropped, so a column
    // of 0.25, -1 and 0.5 counts as 1.
    double largest[5] = {};
    for (int row = 1; row <= 6; ++row) {
        int number = 0;
        out >> number;
        EXPECT_EQ(number, row);
        for (double& column : largest) {
            // A stream that has already failed leaves the variable alone, and 2 then breaks the
            // range check.
            double value = 2;
            out >> value;
            EXPECT_LE(std::fabs(value), 1.0);
            column = std::max(column, std::fabs(value));
        }
    }
    // Covers all the reads above at once: a table that is too short or holds other text leaves the
    // stream failed.
    ASSERT_TRUE(out) << result.out;
    for (double column : largest) EXPECT_NEAR(column, 1.0, 1e-6);
}

TEST_F(CliTest, TrainJsonAndImageFiles) {
    // Names the cascade by option, as the fresh folder holds none.
    const CliRun result =
        RunCli(m_dir.Path(),
               TrainArgs({"--json", "--out", m_dir.File("eigen"), "--cascade", ORVANTA_CASCADE}));
    ASSERT_EQ(result.exitCode, 0) << result.err;

    QJsonParseError error;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromStdString(result.out), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << result.out;
    const QJsonObject json = document.object();
    // The default stands in for a missing key or a value that is not a number, and fails the next
    // check.
    const double threshold = json["threshold"].toDouble(-1);
    EXPECT_GT(threshold, 0.0);
    EXPECT_LE(threshold, 20.0);
    // Once their average is taken away, six pictures span at most five directions, hence five
    // values and five columns for six rows.
    EXPECT_EQ(json["eigenValues"].toArray().size(), 5);
    for (const char* key : {"coeffs", "normCoeffs"}) {
        const QJsonArray table = json[key].toArray();
        // A missing key reads as an empty array, so this also catches a table that was left out.
        ASSERT_EQ(table.size(), 6) << key;
        for (const auto& row : table) EXPECT_EQ(row.toArray().size(), 5) << key;
    }
    const QJsonArray norm = json["normCoeffs"].toArray();
    for (int j = 0; j < 5; ++j) {
        double largest = 0;
        for (const auto& row : norm) largest = std::max(largest, std::fabs(row[j].toDouble()));
        EXPECT_NEAR(largest, 1.0, 1e-6) << j;
    }

    std::vector<std::string> files{"average.png"};
    // The files are numbered from 1, unlike the columns above.
    for (int j = 1; j <= 5; ++j) files.push_back("eigenface" + std::to_string(j) + ".png");
    for (const std::string& file : files) {
        // Reads the channels as stored; the default would turn a grey picture into colour and
        // spoil the type check. A file that cannot be read gives an empty image and fails on size.
        const cv::Mat image = cv::imread(m_dir.File("eigen/" + file), cv::IMREAD_UNCHANGED);
        EXPECT_EQ(image.size(), cv::Size(100, 100)) << file;
        EXPECT_EQ(image.type(), CV_8UC1) << file;
    }
}

TEST_F(CliTest, FacesPrintsRectanglesInDetectorOrderAndWritesFiles) {
    const CliRun result =
        RunCli(m_dir.Path(), {"faces", TestData("astronaut.png"), TestData("fruits.jpg"), "--out",
                              m_dir.File("faces"), "--cascade", ORVANTA_CASCADE});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Compares the output exactly. The rectangles are not sorted, 265 coming before 176, and a
    // photo without faces still gets its line and counts as no error.
    EXPECT_EQ(result.out, TestData("astronaut.png") + ": 512x512, 2 faces\n" +
                              "  265 323 72 72\n  176 65 98 98\n" + TestData("fruits.jpg") +
                              ": 512x480, 0 faces\n");
    // The leading number is the photo's place among the arguments. The second photo shows no face,
    // so only its picture file is expected.
    for (const char* file : {"1-astronaut-picture.png", "1-astronaut-colour.png",
                             "1-astronaut-face.png", "2-fruits-picture.png"})
        EXPECT_TRUE(std::filesystem::exists(m_dir.File(std::string("faces/") + file))) << file;
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("faces/2-fruits-face.png")));
    EXPECT_EQ(cv::imread(m_dir.File("faces/1-astronaut-face.png"), cv::IMREAD_UNCHANGED).type(),
              CV_8UC1);
}

// --- failures -------------------------------------------------------------------------------

struct FailureCase {
    const char* name;
    std::vector<std::string> args;  // "@k" stands for training photo k, "@data/x" for test data
    int exitCode;
    // Only a part of the error text, since the full message may hold paths or more usage lines.
    const char* stderrPart;
};

// Names the case in test listings.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class CliFailureTest : public CliTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(CliFailureTest, ExitsNonZeroWithAMessage) {
    std::vector<std::string> args;
    for (const std::string& arg : GetParam().args) {
        // Searching backwards from position 0 tests for a prefix, and 6 is the length of "@data/".
        // For "@3" the index is '3' - '1' = 2, so the digit must lie between 1 and the number of
        // training photos.
        if (arg.rfind("@data/", 0) == 0)
            args.push_back(TestData(arg.substr(6)));
        else if (arg.size() == 2 && arg[0] == '@')
            args.push_back(s_set.training[arg[1] - '1']);
        else
            args.push_back(arg);
    }
    // The folder holds no cascade, which the case NoCascadeHere depends on; cases that must get
    // past that point pass the option.
    const CliRun result = RunCli(m_dir.Path(), args);
    EXPECT_EQ(result.exitCode, GetParam().exitCode);
    EXPECT_NE(result.err.find(GetParam().stderrPart), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
}

// In these cases 2 stands for a command line that cannot be accepted and 1 for work that failed on
// its input, such as a photo without a face.
INSTANTIATE_TEST_SUITE_P(
    Commands, CliFailureTest,
    testing::Values(
        FailureCase{"NoCommand", {}, 2, "usage: orvanta-cli COMMAND"},
        FailureCase{"UnknownCommand", {"scan"}, 2, "unknown command scan"},
        FailureCase{"TrainFivePhotos",
                    {"train", "@1", "@2", "@3", "@4", "@5", "--cascade", ORVANTA_CASCADE},
                    2,
                    "expected 6 photos, got 5"},
        FailureCase{"UnknownOption", {"train", "--fast"}, 2, "unknown option --fast"},
        FailureCase{"OptionWithoutValue", {"faces", "@1", "--out"}, 2, "--out needs a value"},
        FailureCase{"FacelessPhoto",
                    {"train", "@1", "@2", "@data/fruits.jpg", "@4", "@5", "@6", "--cascade",
                     ORVANTA_CASCADE},
                    1,
                    "No face was found in picture 3: "},
        FailureCase{"NoCascadeHere",
                    {"train", "@1", "@2", "@3", "@4", "@5", "@6"},
                    1,
                    "ERROR: Could not load Haar classifier cascade\n"},
        FailureCase{"FacesUnreadable",
                    {"faces", "nothing.jpg", "--cascade", ORVANTA_CASCADE},
                    1,
                    "cannot read nothing.jpg"},
        FailureCase{"FacesNoPhoto", {"faces"}, 2, "no photo given"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliTest, HelpDescribesEachCommand) {
    for (const char* command : {"faces", "train"}) {
        const CliRun result = RunCli(m_dir.Path(), {command, "--help"});
        EXPECT_EQ(result.exitCode, 0) << command;
        // The usage text must open the output and not merely occur in it. It goes to standard
        // output with exit code 0, because asking for help is no error.
        EXPECT_EQ(result.out.rfind(std::string("usage: orvanta-cli ") + command, 0), 0u)
            << result.out;
        EXPECT_NE(result.out.find("--cascade PATH"), std::string::npos) << command;
    }
}

}  // namespace
