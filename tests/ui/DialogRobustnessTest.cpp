// Bad inputs as an operator or another program gives them to the two dialogs: each ends in one
// message box, and the dialog stays usable, so the next good input works.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "common/DialogScript.h"
#include "common/Enrolment.h"
#include "common/MessageRecorder.h"
#include "common/RecordingImageWindows.h"
#include "common/SuiteGalleryTest.h"
#include "common/TempDir.h"
#include "db/DbConnection.h"
#include "face/FileLocations.h"
#include "ui/Recognize.h"
#include "ui/TrainZone.h"

namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

// Binary mode keeps the JPEG bytes as they are. A path that cannot be opened gives an empty
// string, because the stream iterator is at its end from the start.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The unnamed stream closes at the end of its statement, so the bytes are on disk before the path
// is handed back. An existing file of that name is replaced.
std::string Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

// --- bad photos, typed into a path box ---------------------------------------------------------

struct BadPhotoCase {
    const char* label;
    // GoogleTest finds this friend by argument lookup and prints the label for the parameter
    // instead of the raw bytes of the struct.
    friend void PrintTo(const BadPhotoCase& c, std::ostream* os) { *os << c.label; }
    // Writes the photo into the folder from a good one; returns its path.
    std::function<std::string(const fs::path& folder, const std::string& good)> make;
    // Selects which of the two expected messages a test builds.
    bool readable;  // read, but without a face
};

// One table feeds both dialogs, so the messages differ by dialog but the bad inputs do not. Each
// maker gets a folder for its files and the path of a good photo, and uses what it needs.
const BadPhotoCase kBadPhotos[] = {
    {"TextFile",
     [](const fs::path& d, const std::string&) { return Write(d / "notes.jpg", "notes"); }, false},
    {"EmptyFile", [](const fs::path& d, const std::string&) { return Write(d / "empty.jpg", ""); },
     false},
    {"Folder", [](const fs::path& d, const std::string&) { return (d / "images").string(); },
     false},
    {"JpegCutAtHalf",
     [](const fs::path& d, const std::string& good) {
         // The first half still begins like a real JPEG, so the fault shows up while decoding and
         // not at the file's first bytes.
         const std::string bytes = ReadAll(good);
         return Write(d / "cut.jpg", bytes.substr(0, bytes.size() / 2));
     },
     false},
    {"JpegClaimingFourBillionPixels",
     [](const fs::path& d, const std::string& good) {
         std::string bytes = ReadAll(good);
         // FF C0 starts the baseline frame header. After the two marker bytes come two of length
         // and one of precision, so height and width begin at offset 5 and take two bytes each.
         // The good photo must therefore be a baseline JPEG.
         const std::size_t frame = bytes.find("\xFF\xC0");
         // 0xFDE8 is 65000, and 65000 x 65000 is 4,225,000,000 pixels. Four bytes replace four, so
         // nothing after them moves.
         bytes.replace(frame + 5, 4, "\xFD\xE8\xFD\xE8");  // 65000 x 65000
         return Write(d / "huge.jpg", bytes);
     },
     false},
    {"NoFace", [](const fs::path&, const std::string&) { return TestData("fruits.jpg"); }, true},
};

// Shared base of the fixtures for both dialogs. The recorders live here and the dialogs in derived
// classes, so a dialog member is built after the recorders and destroyed before them.
class RobustnessTest : public SuiteGalleryTest {
protected:
    // GoogleTest runs this once for each suite built on the fixture. The enrolment must come
    // first, since s_grace is copied from its result.
    static void SetUpTestSuite() {
        EnrolForSuite({"Grace"});
        s_set = s_grace;
    }

    // A copy of the gallery with one enrolled person, which the test may spoil.
    fs::path Gallery() { return CopyToWork(); }
    // The one path that the spoil and mend functions, the lock and the message checks refer to.
    std::string DbPath() const { return (m_work.Path() / "face.db").string(); }

    // Photos of the enrolled person: six for training, and a probe that Recognize is expected to
    // match.
    static inline PhotoSet s_set;
    TempDir m_photos;
    MessageRecorder m_messages;
    RecordingImageWindows m_windows;
    FileChoices m_files;
};

// --- the Training Zone --------------------------------------------------------------------------

constexpr int kTrainBrowse[6] = {1000, 1001, 1002, 1013, 1014, 1015};
// Ids of the dialog's Load, Train and Save buttons, as the tests click them.
constexpr int kTrainLoad = 1016, kTrainTrain = 1017, kTrainSave = 1027;

class TrainZoneRobustness : public RobustnessTest {
protected:
    // The picture number counts from 1, as in the messages. The ids are not consecutive, so they
    // go through the table: picture 4 gives kTrainBrowse[3], which is 1013. The path is queued
    // before the click, so it is waiting when the browse handler asks for a file.
    void Choose(int picture, const std::string& path) {
        m_files.Push(path);
        Click(m_trainZone, kTrainBrowse[picture - 1]);
    }
    void ChooseAll() {
        for (int i = 1; i <= 6; ++i) Choose(i, s_set.training[i - 1]);
    }
    bool Enabled(int id) const { return ButtonOf(m_trainZone, id)->isEnabled(); }

    CTrainZone m_trainZone;
};

class TrainZoneBadPhoto : public TrainZoneRobustness,
                          public testing::WithParamInterface<BadPhotoCase> {};

// Spoils one of six pictures, checks the refusal, then replaces that one picture and checks that
// the same dialog goes on.
TEST_P(TrainZoneBadPhoto, LoadSaysWhichPictureAndAGoodOneLoadsAfterwards) {
    m_trainZone.SetCascadePath(CopyCascadeInto(m_work.Path()));
    fs::create_directory(m_work.Path() / "images");
    // training[2] is the photo of picture 3, the slot the bad file takes below.
    const std::string bad = GetParam().make(m_photos.Path(), s_set.training[2]);
    RunScripted(m_trainZone, [&](QWidget* window) {
        ChooseAll();
        // A second choice for picture 3 replaces the good path; the other five stay good, so
        // exactly one message may appear.
        Choose(3, bad);
        Click(m_trainZone, kTrainLoad);
        EXPECT_THAT(m_messages.Messages(),
                    ElementsAre((GetParam().readable ? "No face was found in picture 3: "
                                                     : "Could not read picture 3: ") +
                                bad));
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(Enabled(kTrainTrain));

        // Without this the first complaint would still be in the list and the check for silence
        // would fail.
        m_messages.Clear();
        Choose(3, s_set.training[2]);
        Click(m_trainZone, kTrainLoad);
        EXPECT_TRUE(m_messages.Messages().empty());
        EXPECT_TRUE(Enabled(kTrainTrain));
    });
}

// The labels become part of the test names, so they must be unique and hold just letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Photos, TrainZoneBadPhoto, testing::ValuesIn(kBadPhotos),
                         [](const auto& info) { return std::string(info.param.label); });

struct BadDatabaseCase {
    const char* label;
    friend void PrintTo(const BadDatabaseCase& c, std::ostream* os) { *os << c.label; }
    // Spoils face.db in the folder; what it returns lives until the bad try is over.
    std::function<std::shared_ptr<void>(const fs::path& dbPath)> spoil;
    // Mends it again (the other program lets go, the operator moves the file away).
    std::function<void(const fs::path& dbPath, std::shared_ptr<void>& held)> mend;
};

// "begin exclusive" takes SQLite's lock at once instead of at the first write. The transaction
// stays open as long as the connection lives. The shared_ptr<void> hides the type but keeps the
// right deleter, so resetting it destroys the DbConnection.
std::shared_ptr<void> HoldLocked(const fs::path& dbPath) {
    auto other = std::make_shared<DbConnection>();
    other->Open(dbPath.c_str());
    other->RunStatement("begin exclusive;");
    return other;
}

// Dropping the last reference destroys the connection that holds the lock.
void LetGo(const fs::path&, std::shared_ptr<void>& held) { held.reset(); }
// Nothing is held in these cases, as the damage is in the file itself. After the rename no file is
// left at dbPath.
void MoveAway(const fs::path& dbPath, std::shared_ptr<void>&) {
    fs::rename(dbPath, dbPath.string() + ".spoilt");
}

const BadDatabaseCase kBadDatabases[] = {
    {"LockedByAnotherProgram", HoldLocked, LetGo},
    {"NotADatabase",
     [](const fs::path& db) {
         // The content must not be empty, because SQLite takes an empty file for a new database. A
         // block of x lacks the header it looks for.
         Write(db, std::string(4096, 'x'));
         return std::shared_ptr<void>();
     },
     MoveAway},
    {"ForeignTables",
     [](const fs::path& db) {
         // A valid database whose tables have the wrong columns. The connection closes when the
         // lambda returns, so the failure comes from the tables and not from a lock.
         DbConnection other;
         other.Open(db.c_str());
         other.RunStatement(
             "create table facedata (who text, seen text);"
             "create table coeff (n integer);");
         return std::shared_ptr<void>();
     },
     MoveAway},
};

class TrainZoneBadDatabase : public TrainZoneRobustness,
                             public testing::WithParamInterface<BadDatabaseCase> {};

// The same Save is clicked twice in one dialog, once against the spoiled file and once after
// mending, with no new loading or training between.
TEST_P(TrainZoneBadDatabase, SaveSaysWhatIsWrongAndSavesOnceMended) {
    m_trainZone.SetCascadePath(CopyCascadeInto(m_work.Path()));
    fs::create_directory(m_work.Path() / "images");
    std::shared_ptr<void> held = GetParam().spoil(DbPath());
    RunScripted(m_trainZone, [&](QWidget* window) {
        ChooseAll();
        Click(m_trainZone, kTrainLoad);
        // Caps the wait for a locked file, so that the locked case fails soon instead of holding
        // up the test.
        m_trainZone.m_pTrainer->m_db.SetBusyWait(100);
        Click(m_trainZone, kTrainTrain);
        // Drops whatever loading and training reported, so the next check sees the messages of
        // Save alone.
        m_messages.Clear();
        Click(m_trainZone, kTrainSave);
        EXPECT_THAT(m_messages.Messages(), ElementsAre(HasSubstr("face.db")));
        EXPECT_TRUE(window->isVisible());
        // With Save disabled the second click would prove nothing. The ASSERT leaves just the
        // script lambda, not the test function.
        ASSERT_TRUE(Enabled(kTrainSave));

        GetParam().mend(DbPath(), held);
        m_messages.Clear();
        Click(m_trainZone, kTrainSave);
        EXPECT_THAT(m_messages.Messages(), ElementsAre("Training Data has been Saved."));
    });
}

INSTANTIATE_TEST_SUITE_P(Databases, TrainZoneBadDatabase, testing::ValuesIn(kBadDatabases),
                         [](const auto& info) { return std::string(info.param.label); });

// --- Recognize
// ------------------------------------------------------------------------------------

constexpr int kRecognizePath = 1020;
// Compared as a whole, so the spaces and blank lines count too.
const char kGraceReport[] =
    " Face Found\n\n Name: Grace \n\n Address: address \n\n Occupation: occupation \n\n Extra "
    "Information: info \n\n";

class RecognizeRobustness : public RobustnessTest {
protected:
    // Returns what the dialog run returns; a dialog that ends before it shows gives -1 and its
    // script is not run.
    int Run(const fs::path& folder, const std::function<void(QWidget*)>& script) {
        m_recognize.m_strCascadePath = (folder / kCascadeFileName).string();
        return RunScripted(m_recognize, script);
    }
    // Clears the box before typing, because scripts call this twice and the second path would
    // otherwise join the first. Return stands in for pressing Go.
    void TypeAndGo(const std::string& path) {
        QLineEdit* box = EditOf(m_recognize, kRecognizePath);
        QTest::mouseClick(box, Qt::LeftButton);
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, QString::fromStdString(path));
        QTest::keyClick(box, Qt::Key_Return);
    }

    CRecognize m_recognize;
};

class RecognizeBadPhoto : public RecognizeRobustness,
                          public testing::WithParamInterface<BadPhotoCase> {};

TEST_P(RecognizeBadPhoto, GoSaysWhatIsWrongAndAGoodPhotoIsMatchedAfterwards) {
    const fs::path folder = Gallery();
    const std::string bad = GetParam().make(m_photos.Path(), s_set.probe);
    Run(folder, [&](QWidget* window) {
        TypeAndGo(bad);
        EXPECT_THAT(m_messages.Messages(),
                    ElementsAre((GetParam().readable ? "No face was found in the picture: "
                                                     : "Could not read picture: ") +
                                bad));
        EXPECT_TRUE(window->isVisible());

        m_messages.Clear();
        TypeAndGo(s_set.probe);
        EXPECT_THAT(m_messages.Messages(), ElementsAre(kGraceReport));
    });
}

INSTANTIATE_TEST_SUITE_P(Photos, RecognizeBadPhoto, testing::ValuesIn(kBadPhotos),
                         [](const auto& info) { return std::string(info.param.label); });

class RecognizeBadDatabase : public RecognizeRobustness,
                             public testing::WithParamInterface<BadDatabaseCase> {};

// A face.db that cannot be used ends the dialog before it shows, with one message; once mended,
// the dialog opens and matches.
TEST_P(RecognizeBadDatabase, OpeningSaysWhatIsWrongAndWorksOnceMended) {
    const fs::path folder = Gallery();
    const fs::path kept = folder / "face.db.kept";
    // Kept before anything is spoiled, so that the enrolled person can be put back later.
    fs::copy_file(DbPath(), kept);
    // The lock case needs the real file, which it leaves unchanged. The other two build their own
    // file from nothing.
    if (std::string(GetParam().label) != "LockedByAnotherProgram") fs::remove(DbPath());
    std::shared_ptr<void> held = GetParam().spoil(DbPath());
    // Set before Run, because opening the dialog is already the step that meets the lock.
    m_recognize.m_db.SetBusyWait(100);
    bool shown = false;
    EXPECT_EQ(Run(folder, [&](QWidget*) { shown = true; }), -1);
    EXPECT_FALSE(shown);
    EXPECT_THAT(m_messages.Messages(), ElementsAre(HasSubstr("face.db")));

    GetParam().mend(DbPath(), held);
    // MoveAway leaves no face.db, so the kept copy returns. After LetGo the file is still there,
    // and copy_file would throw on an existing target.
    if (!fs::exists(DbPath())) fs::copy_file(kept, DbPath());
    m_messages.Clear();
    // A new dialog object, so the result does not depend on what the failed opening left behind.
    // TypeAndGo is tied to m_recognize, hence the typing by hand.
    CRecognize again;
    again.m_strCascadePath = (folder / kCascadeFileName).string();
    RunScripted(again, [&](QWidget*) {
        QLineEdit* box = EditOf(again, kRecognizePath);
        QTest::mouseClick(box, Qt::LeftButton);
        QTest::keyClicks(box, QString::fromStdString(s_set.probe));
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_THAT(m_messages.Messages(), ElementsAre(kGraceReport));
    });
}

INSTANTIATE_TEST_SUITE_P(Databases, RecognizeBadDatabase, testing::ValuesIn(kBadDatabases),
                         [](const auto& info) { return std::string(info.param.label); });

// Locked by another program while the dialog is open: Go says so and the dialog stays; once the
// other program lets go, Go matches.
TEST_F(RecognizeRobustness, DatabaseLockedDuringGoIsReportedAndGoWorksOnceReleased) {
    const fs::path folder = Gallery();
    Run(folder, [&](QWidget* window) {
        m_recognize.m_db.SetBusyWait(100);
        // The lock is taken inside the script, after the dialog has opened its database without
        // trouble.
        std::shared_ptr<void> held = HoldLocked(DbPath());
        TypeAndGo(s_set.probe);
        EXPECT_THAT(m_messages.Messages(), ElementsAre(StartsWith("The database " + DbPath())));
        EXPECT_TRUE(window->isVisible());

        // Ends the other program's lock before the second Go.
        held.reset();
        m_messages.Clear();
        TypeAndGo(s_set.probe);
        EXPECT_THAT(m_messages.Messages(), ElementsAre(kGraceReport));
    });
}

}  // namespace
