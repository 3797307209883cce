/*
 * Runs the face matcher end to end against a real gallery of three persons on disk. The gallery is
 * enrolled once for the suite; a test that only reads opens the engine on that shared folder,
 * while one that changes files or tables works in a folder of its own. A photo becomes a test face
 * through TestFace, and FindBestMatch returns the best id, the best score and an entry for each
 * person compared or skipped. Recorders in the fixture catch messages and image windows, so that
 * tests can show the engine leaves reporting to its caller.
 */
#include "recognition/RecognizeEngine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "common/Enrolment.h"
#include "common/FaceDbSchema.h"
#include "common/MessageRecorder.h"
#include "common/RecordingImageWindows.h"
#include "common/SuiteGalleryTest.h"
#include "common/TempDir.h"
#include "db/DbException.h"
#include "recognition/MatchReport.h"

namespace {

namespace fs = std::filesystem;

// Enrolled once for the suite from the photos of PersonPhotos, in this order: ids 1, 2, 3.
const char* const kNames[] = {"Grace", "Lionel", "Eileen"};

class RecognizeEngineTest : public SuiteGalleryTest {
protected:
    static void SetUpTestSuite() { EnrolForSuite({kNames[0], kNames[1], kNames[2]}); }

    // A copy of the enrolled gallery that a test may change; the engine is opened on it.
    void OpenCopy() { Open(CopyToWork()); }
    // The engine gets just the path of the cascade file and looks for the gallery beside it. The
    // function has to return void because ASSERT_EQ returns from the function it stands in.
    void Open(const fs::path& folder) {
        m_engine.SetupPaths((folder / "haarcascade_frontalface_alt.xml").string());
        ASSERT_EQ(m_engine.OpenProblem(), "");
    }

    // The test face of a photo, as the Recognize dialog makes it.
    cv::Mat TestFace(const std::string& photo) {
        // DetectFace needs somewhere to put its picture; the tests use only the face, which is
        // empty when none was found.
        cv::Mat picture;
        return m_engine.DetectFace(cv::imread(photo), picture).face;
    }

    MessageRecorder m_messages;
    RecordingImageWindows m_windows;
    CRecognizeEngine m_engine;
};

// Only the name varies, so the other three texts must equal the details the suite's enrolment
// stores for each person.
std::string Report(const std::string& name) {
    return " Face Found\n\n Name: " + name +
           " \n\n Address: address \n\n Occupation: occupation \n\n Extra Information: info \n\n";
}

class HeldOutPhotoTest : public RecognizeEngineTest, public testing::WithParamInterface<int> {};

TEST_P(HeldOutPhotoTest, IsRecognisedAsItsPerson) {
    const int id = GetParam();
    Open(Shared());
    // Ids start at 1 and the arrays at 0: id 3 takes s_sets[2] and expects kNames[2], "Eileen".
    const cv::Mat face = TestFace(s_sets[id - 1].probe);
    // Fatal, because an empty face is compared with nobody and the checks below would then fail
    // for a misleading reason.
    ASSERT_FALSE(face.empty());
    const MatchResult result = m_engine.FindBestMatch(face);
    EXPECT_EQ(result.bestId, id);
    ASSERT_EQ(result.persons.size(), 3u);
    for (const MatchResult::Person& person : result.persons) {
        EXPECT_TRUE(person.skipped.empty()) << person.skipped;
        if (person.id != id) {
            // A lower score is a better match. The strict comparison also rules out a tie, which
            // the lower id would win without being the nearer person.
            EXPECT_GT(person.score, result.bestScore) << person.id;
        }
    }
    // The details are copied within this one expression, while the temporary store is still alive.
    const PersonDetails details =
        PersonStore(m_engine.m_db, m_engine.m_imagesPath).FindPerson(id)->details;
    EXPECT_EQ(MatchReportText(details, MatchMethod::Eigen), Report(kNames[id - 1]));
    EXPECT_TRUE(m_messages.Messages().empty()) << "the engine shows nothing";
    EXPECT_TRUE(m_windows.OpenNames().empty());
}

INSTANTIATE_TEST_SUITE_P(Persons, HeldOutPhotoTest, testing::Values(1, 2, 3),
                         [](const testing::TestParamInfo<int>& info) {
                             // Turns the parameter into the last part of the test's name, so
                             // parameter 1 is listed as Grace.
                             return std::string(kNames[info.param - 1]);
                         });

TEST_F(RecognizeEngineTest, StoredFaceEqualToTheTestFaceScoresZero) {
    Open(Shared());
    // The face exactly as the rebuild reloads it: the stored colour face turned grey.
    cv::Mat face;
    cv::cvtColor(cv::imread((Shared() / "images" / "2img4.jpg").string()), face,
                 cv::COLOR_BGR2GRAY);
    const MatchResult result = m_engine.FindBestMatch(face);
    EXPECT_EQ(result.bestId, 2);
    // No tolerance here: the test face has the very pixels of a stored one, so any difference in
    // how the two are prepared or projected would show as a score above zero.
    EXPECT_EQ(result.bestScore, 0.0);
}

TEST_F(RecognizeEngineTest, EqualScoresReportTheLowerId) {
    OpenCopy();
    // Person 4 is a copy of person 2, files and all.
    m_engine.m_db.RunStatement("insert into facedata values (4, 1.0, 'Copy', '', '', '');");
    // Seven files belong to a person: the faces img0 to img5 and img. The id is the prefix, so
    // 2img3.jpg becomes 4img3.jpg.
    for (const std::string suffix : {"img0", "img1", "img2", "img3", "img4", "img5", "img"})
        fs::copy_file(Images() / ("2" + suffix + ".jpg"), Images() / ("4" + suffix + ".jpg"));
    const MatchResult result = m_engine.FindBestMatch(TestFace(s_sets[1].probe));
    ASSERT_EQ(result.persons.size(), 4u);
    // Entries follow the ids, so index 3 is person 4 and index 1 is person 2. Their scores must be
    // exactly equal, or the next check would not test a tie.
    EXPECT_EQ(result.persons[3].score, result.persons[1].score);
    EXPECT_EQ(result.bestId, 2);
}

TEST_F(RecognizeEngineTest, EmptyGalleryFindsNobody) {
    CopyCascadeInto(m_work.Path());
    {
        // The tables as a save makes them, without rows.
        DbConnection db;
        // The connection lives only in this block and is gone before the engine opens the same
        // file.
        db.Open((m_work.Path() / "face.db").c_str());
        db.RunStatement(face_db_schema::kFacedata);
        db.RunStatement(face_db_schema::kCoeff);
    }
    Open(m_work.Path());
    const MatchResult result = m_engine.FindBestMatch(TestFace(s_sets[0].probe));
    // Id 0 stands for nobody, since enrolled ids start at 1.
    EXPECT_EQ(result.bestId, 0);
    EXPECT_TRUE(result.persons.empty());
}

TEST_F(RecognizeEngineTest, FolderWithoutDatabaseIsRefusedAndGetsNone) {
    m_engine.SetupPaths(m_work.File("haarcascade_frontalface_alt.xml"));
    EXPECT_EQ(m_engine.OpenProblem(), "No Database Exist to Match the Image");
    EXPECT_TRUE(m_messages.Messages().empty()) << "the caller tells it";
    // Looking for a database must not create one, or an empty file left behind could pass for a
    // gallery the next time.
    EXPECT_FALSE(fs::exists(m_work.Path() / "face.db"));
}

// A person whose stored faces cannot all be read is skipped; the others are still compared.
struct BrokenFaceCase {
    const char* name;
    // Gets the path of the one stored face to damage, inside the test's own copy of the gallery.
    std::function<void(const fs::path& face)> breakIt;
    const char* reason;  // the start of the skip reason
};

// Names the case in test listings.
void PrintTo(const BrokenFaceCase& c, std::ostream* os) { *os << c.name; }

class BrokenFaceTest : public RecognizeEngineTest,
                       public testing::WithParamInterface<BrokenFaceCase> {};

TEST_P(BrokenFaceTest, SkipsThatPersonOnly) {
    OpenCopy();
    GetParam().breakIt(Images() / "1img3.jpg");
    const MatchResult result = m_engine.FindBestMatch(TestFace(s_sets[0].probe));
    ASSERT_EQ(result.persons.size(), 3u);
    // Searching backwards from position 0 can match only at position 0, so this asks whether the
    // text starts with the reason; otherwise rfind gives npos.
    EXPECT_EQ(result.persons[0].skipped.rfind(GetParam().reason, 0), 0u)
        << result.persons[0].skipped;
    EXPECT_NE(result.persons[0].skipped.find("1img3.jpg"), std::string::npos);
    EXPECT_TRUE(result.persons[1].skipped.empty());
    EXPECT_TRUE(result.persons[2].skipped.empty());
    // The probe shows person 1, who would win with whole files, so a best id of 1 would mean the
    // damaged person was still compared.
    EXPECT_NE(result.bestId, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenFaceTest,
    testing::Values(
        BrokenFaceCase{"Deleted", [](const fs::path& face) { fs::remove(face); }, "cannot read"},
        BrokenFaceCase{"NotAnImage",
                       [](const fs::path& face) { std::ofstream(face) << "no JPEG here"; },
                       "cannot read"},
        BrokenFaceCase{"WrongSize",
                       [](const fs::path& face) {
                           // 60 rows by 80 columns: a JPEG that decodes without trouble, so the
                           // case gets past reading and is refused for its size.
                           cv::imwrite(face.string(), cv::Mat(60, 80, CV_8UC3, cv::Scalar::all(9)));
                       },
                       "expected a 100 x 100 face"}),
    [](const testing::TestParamInfo<BrokenFaceCase>& info) {
        return std::string(info.param.name);
    });

// With six equal faces the mean equals each of them and every difference from it is zero. Such a
// space cannot tell faces apart, so any test face could seem to fit it perfectly and beat the
// right person.
TEST_F(RecognizeEngineTest, PersonWithSixAlikeFacesIsSkippedNotMatchedWithEveryone) {
    OpenCopy();
    // Person 1 enrolled from one photo six times: its space has no spread at all.
    for (const char* face : {"1img1.jpg", "1img2.jpg", "1img3.jpg", "1img4.jpg", "1img5.jpg"})
        fs::copy_file(Images() / "1img0.jpg", Images() / face,
                      fs::copy_options::overwrite_existing);
    const MatchResult result = m_engine.FindBestMatch(TestFace(s_sets[1].probe));
    ASSERT_EQ(result.persons.size(), 3u);
    EXPECT_NE(result.persons[0].skipped.find("too much alike"), std::string::npos)
        << result.persons[0].skipped;
    EXPECT_EQ(result.bestId, 2);
}

TEST_F(RecognizeEngineTest, PictureWithoutAFaceIsMatchedWithNobody) {
    Open(Shared());
    const cv::Mat face = TestFace(TestData("fruits.jpg"));
    EXPECT_TRUE(face.empty());
    // The empty face is passed on purpose: the matcher itself has to cope with it, giving id 0 and
    // no entries.
    const MatchResult result = m_engine.FindBestMatch(face);
    EXPECT_EQ(result.bestId, 0);
    EXPECT_TRUE(result.persons.empty()) << "nobody is compared with an undefined face";
}

TEST_F(RecognizeEngineTest, DatabaseErrorLeavesTheEngine) {
    OpenCopy();
    // Dropped only after OpenCopy has checked the gallery, so the error arises during matching and
    // not on opening.
    m_engine.m_db.RunStatement("drop table facedata;");
    EXPECT_THROW(m_engine.FindBestMatch(TestFace(s_sets[0].probe)), DbException);
    EXPECT_TRUE(m_messages.Messages().empty()) << "the caller tells it";
}

}  // namespace
