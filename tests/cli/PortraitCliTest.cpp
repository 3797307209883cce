/*
 * Checks through the command line that a person photographed upright can be enrolled and
 * recognised beside one already in the gallery. For each size a portrait set is written to a
 * temporary folder; its probe goes to faces, its training photos to enrol, then the probe to
 * recognise. The steps share one gallery copy, so the last depends on the enrolment before it.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "common/CliRun.h"
#include "common/JsonLines.h"
#include "common/PhotoSet.h"
#include "common/PortraitPhoto.h"
#include "common/SuiteGalleryTest.h"
#include "common/TempDir.h"

namespace {

namespace fs = std::filesystem;

struct PortraitCase {
    const char* name;
    cv::Size size;
    // Both cases end with a longer side of 600: 1536x1800 divided by 3 is 512x600, and 3024x4032
    // times 600/4032 is 450x600.
    const char* searched;  // the size of the picture the face is found in
};

// Names the case in test listings.
void PrintTo(const PortraitCase& c, std::ostream* os) { *os << c.name; }

// A landscape person enrolled once for the suite; each test adds a portrait person to a copy.
class PortraitCliTest : public SuiteGalleryTest, public testing::WithParamInterface<PortraitCase> {
protected:
    static void SetUpTestSuite() { EnrolForSuite({"Eileen"}); }

    void SetUp() override {
        CopyToWork();
        m_set = WritePortraitSet(TestData("grace_hopper.jpg"), GetParam().size, m_photos.Path(),
                                 "grace");
    }

    TempDir m_photos;
    PhotoSet m_set;
};

TEST_P(PortraitCliTest, PortraitPhotosEnrolAndAreRecognised) {
    const CliRun faces = RunCli(m_work.Path(), {"faces", m_set.probe});
    ASSERT_EQ(faces.exitCode, 0) << faces.err;
    // Only the first line is compared, so the face's position is left open.
    EXPECT_EQ(faces.out.substr(0, faces.out.find('\n')),
              m_set.probe + ": " + GetParam().searched + ", 1 face");

    std::vector<std::string> enrol{"enrol", "--name", "Grace"};
    enrol.insert(enrol.end(), m_set.training.begin(), m_set.training.end());
    const CliRun enrolled = RunCli(m_work.Path(), enrol);
    ASSERT_EQ(enrolled.exitCode, 0) << enrolled.err;
    // Eileen already holds id 1, so Grace gets 2, the id the probe must match below.
    EXPECT_EQ(enrolled.out, "2\n");

    const CliRun recognised = RunCli(m_work.Path(), {"recognise", "--json", m_set.probe});
    ASSERT_EQ(recognised.exitCode, 0) << recognised.err;
    EXPECT_EQ(JsonLines(recognised.out).at(0)["match"].toInt(), 2) << recognised.out;
}

INSTANTIATE_TEST_SUITE_P(Sizes, PortraitCliTest,
                         testing::Values(PortraitCase{"Phone1536x1800", {1536, 1800}, "512x600"},
                                         PortraitCase{"Phone3024x4032", {3024, 4032}, "450x600"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
