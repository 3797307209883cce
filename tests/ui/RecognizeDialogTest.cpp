/*
 * Drives a real CRecognize dialog through scripted clicks and keys, and checks what the operator
 * would see: message boxes, image windows, button states and the dialog's result. A shared fixture
 * enrols two persons once per suite, points the dialog at a folder and runs a script while the
 * window is open. Recorders stand in for message boxes, image windows and file choices, so a test
 * reads its results from them instead of from the screen. Tests that damage the database,
 * photographs or cache file work on a copy of the gallery; the others share one. Several tests do
 * a good Go first, so that anything left over from it would show after the second.
 */
#include "ui/Recognize.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "common/CancellingProgress.h"
#include "common/DialogScript.h"
#include "common/EnrolledGallery.h"
#include "common/Enrolment.h"
#include "common/FaceDbSchema.h"
#include "common/MessageRecorder.h"
#include "common/PortraitPhoto.h"
#include "common/RecordingImageWindows.h"
#include "common/SuiteGalleryTest.h"
#include "common/TempDir.h"
#include "db/DbConnection.h"
#include "db/DbException.h"
#include "face/FaceDetector.h"
#include "face/FileLocations.h"
#include "platform/Progress.h"
#include "recognition/CacheFile.h"
#include "recognition/Gallery.h"
#include "recognition/MatchMethod.h"
#include "recognition/RecognizeEngine.h"

namespace {

namespace fs = std::filesystem;
using Messages = std::vector<std::string>;

// Control ids of the path box and the Open button, by which the helpers look the widgets up in the
// dialog. They must match the ids the dialog gives its controls.
constexpr int kPathBox = 1020;
constexpr int kOpen = 1000;
// OpenCV's mouse event codes, as the image windows pass them.
constexpr int kLeftDown = 1;
// Sent to prove that a right click into an unmatched face starts no match.
constexpr int kRightDown = 2;

// Enrolled once for the suite: Grace (id 1) and Eileen (id 2).
const char* const kNames[] = {"Grace", "Eileen"};

// The whole text of the box for a recognised person. Only the name varies, so both persons must be
// enrolled with the same address, occupation and information. Tests mostly compare it for
// equality, so even a changed space or line break fails them.
std::string Report(const std::string& name) {
    return " Face Found\n\n Name: " + name +
           " \n\n Address: address \n\n Occupation: occupation \n\n Extra Information: info \n\n";
}

// Base of all the suites here. The dialog is declared last, so it is built after the recorders and
// destroyed before them, and they are there for its whole life.
class RecognizeDialogTest : public SuiteGalleryTest {
protected:
    // GoogleTest calls this once for each suite, and a derived parameterised fixture is a suite of
    // its own, so the gallery is enrolled again for each. The order matters: s_sets[0] holds
    // Grace's photographs and s_sets[1] Eileen's.
    static void SetUpTestSuite() { EnrolForSuite({kNames[0], kNames[1]}); }

    // The cascade's path is what tells the dialog which gallery to use: face.db, the images folder
    // and the cache file are expected beside it.
    static std::string CascadeIn(const fs::path& folder) {
        return (folder / kCascadeFileName).string();
    }

    // Returns the dialog's own result: -1 when it ended before showing, in which case the script
    // does not run, or IDCANCEL when the script closed it. The cascade path has to be set first,
    // since opening already needs the database beside it.
    int Run(const fs::path& folder, const std::function<void(QWidget*)>& script) {
        m_dialog.m_strCascadePath = CascadeIn(folder);
        return RunScripted(m_dialog, script);
    }

    // Clicks into the box, types the path and presses Enter, as the operator does.
    void TypeAndGo(const std::string& path) {
        QLineEdit* box = EditOf(m_dialog, kPathBox);
        QTest::mouseClick(box, Qt::LeftButton);
        // Selecting and deleting first makes a second call replace the earlier path; typed keys
        // would otherwise be added to it.
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        // Sends a key event for each character, so the dialog's handling of edits runs as it would
        // for a person typing, which setting the text directly would not prove.
        QTest::keyClicks(box, QString::fromStdString(path));
        QTest::keyClick(box, Qt::Key_Return);
    }

    MessageRecorder m_messages;
    RecordingImageWindows m_windows;
    FileChoices m_files;
    CRecognize m_dialog;
};

// --- Go is enabled exactly while there is a path -----------------------------------------------

struct PathCase {
    const char* name;
    // What the operator does between the check of the starting state and the check of the result.
    std::function<void(CRecognize&, FileChoices&)> act;
    // Expected both in the box and in m_strImagePath, which must agree while the dialog is still
    // open.
    std::string shown;
    bool goEnabled;
};

// GoogleTest finds this through argument-dependent lookup and prints the case's name in a failure
// instead of the bytes of the struct. It must stay in the namespace of the type. The same holds
// for the other PrintTo functions below.
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class RecognizePath : public RecognizeDialogTest, public testing::WithParamInterface<PathCase> {};

// Every case begins with an empty box and Go disabled, so a case expecting Go enabled proves a
// change and not a state that was there before.
TEST_P(RecognizePath, BoxAndGoFollowTheLastChoiceOrEdit) {
    const PathCase& c = GetParam();
    Run(Shared(), [&](QWidget*) {
        EXPECT_FALSE(ButtonOf(m_dialog, IDOK)->isEnabled()) << "Go at start";
        EXPECT_EQ(EditOf(m_dialog, kPathBox)->text(), "");
        c.act(m_dialog, m_files);
        EXPECT_EQ(EditOf(m_dialog, kPathBox)->text().toStdString(), c.shown);
        EXPECT_EQ(m_dialog.m_strImagePath, c.shown);
        EXPECT_EQ(ButtonOf(m_dialog, IDOK)->isEnabled(), c.goEnabled);
    });
    // Checked after the run, so it covers opening and closing the dialog as well as the case's own
    // steps.
    EXPECT_TRUE(m_messages.Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecognizePath,
    testing::Values(PathCase{"OpenChosen",
                             [](CRecognize& d, FileChoices& files) {
                                 // Queues the answer for the next file choice. It has to come
                                 // before the click, because the click asks for the answer at
                                 // once.
                                 files.Push("/photos/grace.jpg");
                                 Click(d, kOpen);
                                 EXPECT_EQ(files.LastFlags(),
                                           OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
                             },
                             "/photos/grace.jpg", true},
                    PathCase{"OpenCancelledAfterAChoiceKeepsIt",
                             [](CRecognize& d, FileChoices& files) {
                                 files.Push("/photos/grace.jpg");
                                 // An empty answer stands for a cancelled choice. Answers are
                                 // taken in the order pushed, so the first click gets the path and
                                 // the second the cancel, which must leave the path alone.
                                 files.Push("");
                                 Click(d, kOpen);
                                 Click(d, kOpen);
                             },
                             "/photos/grace.jpg", true},
                    PathCase{"OpenCancelledAfterTypingKeepsIt",
                             [](CRecognize& d, FileChoices& files) {
                                 // Typed without a click first: the box has the focus and is
                                 // empty, so the keys make up the whole path.
                                 QTest::keyClicks(EditOf(d, kPathBox), "/tmp/typed.jpg");
                                 files.Push("");
                                 Click(d, kOpen);
                             },
                             "/tmp/typed.jpg", true},
                    PathCase{"Typed",
                             [](CRecognize& d, FileChoices&) {
                                 QTest::keyClicks(EditOf(d, kPathBox), "/tmp/x.jpg");
                             },
                             "/tmp/x.jpg", true},
                    PathCase{"TypedThenDeleted",
                             [](CRecognize& d, FileChoices&) {
                                 // Go passes through its enabled state on the way: "ab" becomes
                                 // "a" and then empty, and only the last step may disable it
                                 // again.
                                 QTest::keyClicks(EditOf(d, kPathBox), "ab");
                                 QTest::keyClick(EditOf(d, kPathBox), Qt::Key_Backspace);
                                 QTest::keyClick(EditOf(d, kPathBox), Qt::Key_Backspace);
                             },
                             "", false}));

TEST_F(RecognizeDialogTest, OpensWithFocusInThePathBoxAndMovesItToGoAfterOpen) {
    Run(Shared(), [&](QWidget* window) {
        // Asked of the window itself, so the answer does not depend on whether the window is the
        // active one on the desktop.
        EXPECT_EQ(window->focusWidget(), EditOf(m_dialog, kPathBox));
        m_files.Push("/photos/grace.jpg");
        Click(m_dialog, kOpen);
        EXPECT_EQ(window->focusWidget(), ButtonOf(m_dialog, IDOK));
    });
}

TEST_F(RecognizeDialogTest, APathSetBeforeTheRunIsShownWithGoEnabled) {
    // Set before the run, as a caller would hand over a path. No edit takes place, so Go has to be
    // enabled from the value and not from a change in the box.
    m_dialog.m_strImagePath = "/photos/grace.jpg";
    Run(Shared(), [&](QWidget*) {
        EXPECT_EQ(EditOf(m_dialog, kPathBox)->text(), "/photos/grace.jpg");
        EXPECT_TRUE(ButtonOf(m_dialog, IDOK)->isEnabled());
    });
}

// --- Go ------------------------------------------------------------------------------------------

TEST_F(RecognizeDialogTest, EnterRunsGoKeepsTheDialogAndASecondGoReplacesThePicture) {
    cv::Mat first;
    Run(Shared(), [&](QWidget* window) {
        TypeAndGo(s_sets[0].probe);
        EXPECT_TRUE(window->isVisible()) << "Go never ends the dialog";
        EXPECT_EQ(m_messages.Messages(), Messages{Report("Grace")});
        // The clone owns its pixels, so the comparison after the second Go still has the first
        // picture even if the window's image is drawn over.
        first = m_windows.Image("Image").clone();
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(first.size(), g_testPicture.size());
        EXPECT_EQ(g_testFace.size(), cv::Size(100, 100));
        EXPECT_TRUE(m_windows.IsOpen("Image Match"));

        // The recorder adds up messages over the whole run; clearing it lets the next check see
        // the second Go's report alone.
        m_messages.Clear();
        TypeAndGo(s_sets[1].probe);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(m_messages.Messages(), Messages{Report("Eileen")});
        const cv::Mat second = m_windows.Image("Image");
        ASSERT_FALSE(second.empty());
        // The sizes are compared first because cv::norm throws for pictures of different size.
        // With equal sizes, a norm above zero means that at least one pixel differs.
        EXPECT_TRUE(second.size() != first.size() || cv::norm(second, first) > 0)
            << "the second photograph replaces the first";
    });
}

TEST_F(RecognizeDialogTest, PortraitPhotoIsMatchedInThePictureWithItsProportionsKept) {
    const std::string portrait = m_work.File("portrait.jpg");
    // 3024 by 4032 is a 3:4 upright format. Scaled to a height of 600, the width becomes 3024 *
    // 600 / 4032 = 450, the size expected below; a picture squeezed into a landscape frame would
    // give another.
    cv::imwrite(portrait, PortraitOf(cv::imread(s_sets[0].probe), {3024, 4032}));
    Run(Shared(), [&](QWidget*) { TypeAndGo(portrait); });
    EXPECT_EQ(m_messages.Messages(), Messages{Report("Grace")});
    // Read after the run has returned, so this relies on the image windows staying open when the
    // script does not end the dialog itself.
    EXPECT_EQ(m_windows.Image("Image").size(), cv::Size(450, 600));
}

// One way in which a photograph cannot be matched, with the message and the picture expected for
// it.
struct BadPhotoCase {
    const char* name;
    std::function<std::string(const TempDir&)> photo;  // writes or names the photo
    const char* message;                               // followed by ": " and the path
    bool pictureShown;  // the new photo shows in "Image"; otherwise no "Image" window
};

void PrintTo(const BadPhotoCase& c, std::ostream* os) { *os << c.name; }

class RecognizeBadPhoto : public RecognizeDialogTest,
                          public testing::WithParamInterface<BadPhotoCase> {};

// A good Go first, so that a stale picture or report would still be on show.
TEST_P(RecognizeBadPhoto, StopsBeforeMatchingNamingTheFileWithNoStalePicture) {
    const BadPhotoCase& c = GetParam();
    // Made before the dialog runs, so that the file, where the case writes one, is complete by the
    // time its path is typed.
    const std::string photo = c.photo(m_work);
    Run(Shared(), [&](QWidget* window) {
        TypeAndGo(s_sets[0].probe);
        // Proves that there is a match window to close. In a lambda an ASSERT leaves the script
        // alone and not the test, so checks after the run are still carried out.
        ASSERT_TRUE(m_windows.IsOpen("Image Match"));
        m_messages.Clear();

        TypeAndGo(photo);
        EXPECT_TRUE(window->isVisible());
        // Compares the whole list, so a second box or a report for the bad photo fails too. For a
        // missing file the text is "Could not read picture: " and then the path ending in
        // gone.jpg.
        EXPECT_EQ(m_messages.Messages(), Messages{std::string(c.message) + ": " + photo});
        EXPECT_FALSE(m_windows.IsOpen("Image Match"));
        EXPECT_EQ(m_windows.IsOpen("Image"), c.pictureShown);
        if (c.pictureShown) {
            // Go sets g_testPicture to the scaled photo, so equal sizes tie the window to the
            // photo just tried.
            EXPECT_EQ(m_windows.Image("Image").size(), g_testPicture.size());
        }
    });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecognizeBadPhoto,
    testing::Values(BadPhotoCase{"MissingFile", [](const TempDir& d) { return d.File("gone.jpg"); },
                                 "Could not read picture", false},
                    BadPhotoCase{"NotAnImage",
                                 [](const TempDir& d) {
                                     // The stream is a temporary and closes at the end of this
                                     // statement, so the text is on disk before the path is handed
                                     // back.
                                     std::ofstream(d.File("notes.jpg")) << "not a photograph";
                                     return d.File("notes.jpg");
                                 },
                                 "Could not read picture", false},
                    BadPhotoCase{"NoFace", [](const TempDir&) { return TestData("fruits.jpg"); },
                                 "No face was found in the picture", true}));

TEST_F(RecognizeDialogTest, PersonsLeftOutOfTheMatchAreReportedWithTheReason) {
    // A private copy, because the photograph removed next must stay in the gallery that the other
    // tests of the suite share.
    const fs::path folder = CopyToWork();
    const fs::path missing = folder / "images" / "2img3.jpg";
    fs::remove(missing);
    Run(folder, [&](QWidget*) { TypeAndGo(s_sets[0].probe); });
    // The order is part of the check: the match is reported first, then the persons left out.
    // Losing one photograph of person 2 takes that person out but does not stop Grace from being
    // matched.
    EXPECT_EQ(m_messages.Messages(),
              (Messages{Report("Grace"),
                        "1 enrolled person was left out of the match:\nPerson 2: "
                        "cannot read " +
                            missing.string()}));
}

TEST_F(RecognizeDialogTest, DatabaseFailureDuringGoIsShownAndTheDialogStays) {
    const fs::path folder = CopyToWork();
    const std::string dbPath = (folder / "face.db").string();
    // The table is renamed from inside the script, when the dialog has already opened on a good
    // database. The failure therefore falls into Go and not into opening.
    Run(folder, [&](QWidget* window) {
        DbConnection other;
        other.Open(dbPath.c_str());
        other.RunStatement("alter table facedata rename to gone;");
        // Closed before Go, so that the dialog meets a missing table and not a lock held by this
        // connection.
        other.Close();
        TypeAndGo(s_sets[0].probe);
        EXPECT_TRUE(window->isVisible());
    });
    // An ASSERT, since the next check indexes the first message and must not do so on an empty
    // list.
    ASSERT_EQ(m_messages.Messages().size(), 1u);
    EXPECT_THAT(m_messages.Messages()[0],
                testing::StartsWith("The database " + dbPath + " could not be used:\n"));
}

TEST_F(RecognizeDialogTest, DatabaseLockedPastTheBusyWaitEndsTheDialogWithOneMessage) {
    const fs::path folder = CopyToWork();
    DbConnection other;
    other.Open((folder / "face.db").string().c_str());
    // The transaction is left open, and the connection lives to the end of the test, so the lock
    // outlasts the dialog's wait however long that is.
    other.RunStatement("begin exclusive;");
    // Bounds the time the dialog waits for the lock. It has to be set before the run, because the
    // database is first used while opening.
    m_dialog.m_db.SetBusyWait(100);
    bool shown = false;
    EXPECT_EQ(Run(folder, [&](QWidget*) { shown = true; }), -1);
    EXPECT_FALSE(shown);
    EXPECT_THAT(m_messages.Messages(),
                testing::ElementsAre(testing::AllOf(
                    testing::StartsWith("The database " + (folder / "face.db").string() +
                                        " could not be used:\n"),
                    testing::EndsWith("database is locked"))));
}

// --- a Go that names nobody leaves no earlier person on show -------------------------------------

// What the image windows showed as each message box opened, while it lives.
class BoxMoments {
public:
    struct Moment {
        std::string text;
        bool matchOpen;   // "Image Match" was open
        cv::Mat picture;  // what "Image" showed; empty when it was not open
    };

    // The handler keeps a pointer to this object and a reference to the windows, so the object
    // must stay where it was built and the windows must outlive it. It does not pass the text on
    // to the handler it replaces.
    explicit BoxMoments(const RecordingImageWindows& windows)
        : m_previous(SetMessageBoxHandler([this, &windows](const std::string& text) {
              m_moments.push_back(
                  {text, windows.IsOpen("Image Match"), windows.Image("Image").clone()});
          })) {}
    // Puts the earlier handler back, so boxes after this point no longer reach the destroyed list.
    ~BoxMoments() { SetMessageBoxHandler(std::move(m_previous)); }

    const std::vector<Moment>& Moments() const { return m_moments; }

private:
    // Must be declared before m_previous: members are built in this order, and building m_previous
    // installs the handler that appends here.
    std::vector<Moment> m_moments;
    MessageBoxHandler m_previous;
};

struct NoEarlierPersonCase {
    const char* name;
    // Changes the gallery after the first Go and gives the photo of the second.
    std::function<std::string(const fs::path& folder, const TempDir& photos,
                              const std::vector<PhotoSet>& sets)>
        second;
    // Takes the folder because the database message names a path that is known only when the test
    // runs.
    std::function<testing::Matcher<std::string>(const fs::path& folder)> message;  // the first box
    bool pictureShown;  // the second photo shows in "Image" as its box opens
};

void PrintTo(const NoEarlierPersonCase& c, std::ostream* os) { *os << c.name; }

class RecognizeNoEarlierPerson : public RecognizeDialogTest,
                                 public testing::WithParamInterface<NoEarlierPersonCase> {};

TEST_P(RecognizeNoEarlierPerson, ClosesImageMatchAndShowsThePictureBeforeTheMessage) {
    const NoEarlierPersonCase& c = GetParam();
    TempDir photos;
    const fs::path folder = CopyToWork();
    // Outside the script, because the BoxMoments object ends with the script and the checks come
    // after the run.
    std::vector<BoxMoments::Moment> moments;
    Run(folder, [&](QWidget*) {
        TypeAndGo(s_sets[0].probe);
        ASSERT_TRUE(m_windows.IsOpen("Image Match"));
        const std::string photo = c.second(folder, photos, s_sets);
        // Created after the first Go and after the gallery is changed, so it holds nothing but the
        // boxes of the second Go.
        const BoxMoments boxes(m_windows);
        TypeAndGo(photo);
        moments = boxes.Moments();
    });
    // Also catches a script that stopped at its ASSERT, which would leave the list empty.
    ASSERT_FALSE(moments.empty());
    EXPECT_THAT(moments[0].text, c.message(folder));
    // A Go may open more than one box, as when persons were left out, and the match window must be
    // closed at each of them, not just at the first.
    for (const BoxMoments::Moment& moment : moments)
        EXPECT_FALSE(moment.matchOpen) << "beside: " << moment.text;
    EXPECT_FALSE(m_windows.IsOpen("Image Match"));
    if (c.pictureShown) {
        // The size has to be asserted first, since cv::norm throws on a mismatch. A norm of zero
        // then means that every pixel is the same.
        ASSERT_EQ(moments[0].picture.size(), g_testPicture.size());
        EXPECT_EQ(cv::norm(moments[0].picture, g_testPicture), 0.0) << "the picture under test";
    } else {
        EXPECT_TRUE(moments[0].picture.empty()) << "no earlier picture either";
    }
}

// Changes the database behind the dialog's back through a connection of its own, which is gone
// before the next Go begins.
void RunSql(const fs::path& folder, const char* sql) {
    DbConnection other;
    other.Open((folder / "face.db").string().c_str());
    other.RunStatement(sql);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecognizeNoEarlierPerson,
    testing::Values(
        NoEarlierPersonCase{
            "NobodyMatched",
            [](const fs::path& folder, const TempDir&, const std::vector<PhotoSet>& sets) {
                // The rows go but the table stays, so the database is still usable and the Go ends
                // with nobody to name instead of with a database error.
                RunSql(folder, "delete from facedata;");
                return sets[1].probe;
            },
            [](const fs::path&) { return testing::Eq(std::string(kNoMatchMessage)); }, true},
        NoEarlierPersonCase{"NoFace",
                            [](const fs::path&, const TempDir&, const std::vector<PhotoSet>&) {
                                return TestData("fruits.jpg");
                            },
                            [](const fs::path&) {
                                return testing::Eq("No face was found in the picture: " +
                                                   TestData("fruits.jpg"));
                            },
                            true},
        NoEarlierPersonCase{"UnreadablePhoto",
                            [](const fs::path&, const TempDir& photos,
                               const std::vector<PhotoSet>&) { return photos.File("gone.jpg"); },
                            [](const fs::path&) {
                                // Checks the beginning alone, because the matcher is given the
                                // gallery folder and not the folder of the photo.
                                return testing::StartsWith(std::string("Could not read picture: "));
                            },
                            false},
        NoEarlierPersonCase{
            "DatabaseFailure",
            [](const fs::path& folder, const TempDir&, const std::vector<PhotoSet>& sets) {
                RunSql(folder, "alter table facedata rename to gone;");
                return sets[1].probe;
            },
            [](const fs::path& folder) {
                return testing::StartsWith("The database " + (folder / "face.db").string() +
                                           " could not be used:\n");
            },
            true},
        // Named, but without a photograph to show: the window must not keep the last person's.
        NoEarlierPersonCase{
            "MatchedWithoutPhotograph",
            [](const fs::path& folder, const TempDir&, const std::vector<PhotoSet>& sets) {
                // Eileen has id 2, and this is the photograph shown for her. She can still be
                // named, so the report appears while the match window has to stay closed.
                fs::remove(folder / "images" / "2img.jpg");
                return sets[1].probe;
            },
            [](const fs::path&) { return testing::Eq(Report("Eileen")); }, true}),
    [](const testing::TestParamInfo<NoEarlierPersonCase>& info) {
        // Names the tests after their cases instead of by number. GoogleTest requires such names
        // to be unique and made of letters, digits and underscores.
        return std::string(info.param.name);
    });

TEST_F(RecognizeDialogTest, CancelledGoTellsNothingAndClosesImageMatch) {
    Run(Shared(), [&](QWidget*) {
        TypeAndGo(s_sets[0].probe);
        ASSERT_TRUE(m_windows.IsOpen("Image Match"));
        m_messages.Clear();
        // Installed after the first Go, which must run to its end to put Grace on show, and taken
        // away again straight after the second.
        const ProgressHandler previous = SetProgressHandler(CancellingProgress());
        TypeAndGo(s_sets[1].probe);
        SetProgressHandler(previous);
    });
    EXPECT_TRUE(m_messages.Messages().empty());
    EXPECT_FALSE(m_windows.IsOpen("Image Match")) << "Grace would stay beside Eileen's photo";
    // The new photo stays on show although its match was stopped, so cancelling must close one
    // window and not both.
    EXPECT_TRUE(m_windows.IsOpen("Image"));
}

// --- the cache file is read and written inside the progress, and Cancel stops either -------------

// Notes the operations that show progress while it lives, and cancels the one-th (from 1) of
// those of one text.
class ProgressLog {
public:
    // Built without arguments, it serves as a plain log for a Go that is meant to run to its end.
    explicit ProgressLog(std::string cancelled = {}, int which = 1) {
        m_previous = SetProgressHandler([this, cancelled, which](const std::string& what) {
            // Added before the count below, so the count includes the operation now opening. With
            // which = 2, the first reading counts 1 and goes on, the second counts 2 and is
            // cancelled.
            opened.push_back(what);
            struct Display : ProgressDisplay {
                explicit Display(bool cancel) : cancel(cancel) {}
                // Returning false asks the operation to stop. The answer is fixed when the display
                // is made, so a cancelled operation stops at its first update.
                bool Update(std::int64_t, std::int64_t) override { return !cancel; }
                bool cancel;
            };
            return std::make_unique<Display>(
                what == cancelled && std::count(opened.begin(), opened.end(), what) == which);
        });
    }
    ~ProgressLog() { SetProgressHandler(m_previous); }
    // The installed handler points at this object, so a copy would restore the previous handler a
    // second time while the log filled just one of the two lists.
    ProgressLog(const ProgressLog&) = delete;
    ProgressLog& operator=(const ProgressLog&) = delete;

    // The texts in the order in which the operations began, including a cancelled one.
    std::vector<std::string> opened;

private:
    ProgressHandler m_previous;
};

// The files beside face.db whose names begin with the cache file's.
std::vector<std::string> CacheFilesIn(const fs::path& folder) {
    // The name comes from the same function that places the file for the cascade path, so the
    // tests need no copy of the naming rule.
    const std::string cache =
        fs::path(DeriveFileLocations((folder / kCascadeFileName).string()).cachePath).filename();
    std::vector<std::string> names;
    // Matching by prefix also catches a partly written file whose name adds something to the cache
    // file's. The order of a directory listing is unspecified, so callers should not rely on the
    // order of the names.
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(cache))
            names.push_back(entry.path().filename());
    return names;
}

// Which reading of the cache file is cancelled: the entries (which either method reads first) or
// the lbp data after them.
struct CancelledRead {
    const char* name;
    MatchMethod method;
    // Counted from 1 among the readings of one Go. An Eigen Go has one reading, the entries; an
    // Lbp Go has two, the entries and then the lbp data.
    int which;
    int readAfter;  // the readings of the next Go: what the cancelled one left unread
};

void PrintTo(const CancelledRead& c, std::ostream* os) { *os << c.name; }

class RecognizeCancelledRead : public RecognizeDialogTest,
                               public testing::WithParamInterface<CancelledRead> {};

TEST_P(RecognizeCancelledRead, TellsNothingAndTheNextGoReadsTheFileAgain) {
    const CancelledRead& c = GetParam();
    const fs::path folder = CopyToWork();
    LetFilesAge();
    Run(folder, [&](QWidget*) {
        // Set before the first Go, so that the cache file it writes already holds what this method
        // needs and the later Gos can take everything from it.
        m_dialog.m_method = c.method;
        TypeAndGo(s_sets[0].probe);  // the cache file written for the copy
        ForgetSharedGallery();       // as in a new process
        m_messages.Clear();
        {
            // The block ends this log before the next one is built, so each restores the handler
            // it found.
            const ProgressLog log(kReadingCacheText, c.which);
            TypeAndGo(s_sets[1].probe);
            // The list has to consist of the readings up to the cancelled one and nothing after.
            // For LbpData that is two readings, the second stopped; an entry for comparing faces
            // would show that the Go went on.
            EXPECT_THAT(log.opened, testing::ElementsAreArray(
                                        std::vector<std::string>(c.which, kReadingCacheText)))
                << "nothing compared";
        }
        EXPECT_TRUE(m_messages.Messages().empty());
        EXPECT_FALSE(m_windows.IsOpen("Image Match")) << "Grace would stay beside Eileen's photo";
        const ProgressLog log;
        TypeAndGo(s_sets[1].probe);
        // Shows what survives a cancelled reading. After LbpEntries nothing is in memory, so both
        // parts are read: 2. After LbpData the entries are kept and the lbp data alone is read: 1.
        // EigenEntries has a single part to read again: 1.
        EXPECT_EQ(std::count(log.opened.begin(), log.opened.end(), kReadingCacheText), c.readAfter)
            << "read again";
        EXPECT_THAT(log.opened, testing::Not(testing::Contains(kSavingCacheText)))
            << "everything came from the file: nothing to keep";
    });
    // The first report was cleared and the cancelled Go gave none, so the single message left is
    // that of the last Go.
    EXPECT_THAT(m_messages.Messages(),
                testing::ElementsAre(testing::StartsWith(" Face Found\n\n Name: Eileen ")));
}

INSTANTIATE_TEST_SUITE_P(Readings, RecognizeCancelledRead,
                         testing::Values(CancelledRead{"EigenEntries", MatchMethod::Eigen, 1, 1},
                                         CancelledRead{"LbpEntries", MatchMethod::Lbp, 1, 2},
                                         CancelledRead{"LbpData", MatchMethod::Lbp, 2, 1}),
                         [](const testing::TestParamInfo<CancelledRead>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(RecognizeDialogTest, CancelledCacheWriteStillShowsTheMatchAndLeavesNoFile) {
    const fs::path folder = CopyToWork();
    // The copied gallery may bring a cache file along; with it in place, there would be nothing to
    // compute and so nothing to save.
    for (const std::string& name : CacheFilesIn(folder)) fs::remove(folder / name);
    LetFilesAge();
    ForgetSharedGallery();
    Run(folder, [&](QWidget*) {
        {
            // Cancels the first saving alone. Reading and comparing run through, which is why a
            // match can still be reported.
            const ProgressLog log(kSavingCacheText);
            TypeAndGo(s_sets[0].probe);
            EXPECT_THAT(log.opened, testing::Contains(kSavingCacheText));
        }
        // Has to be checked before the next Go, which writes the file.
        EXPECT_TRUE(CacheFilesIn(folder).empty()) << "neither the file nor a part of it";
        const ProgressLog log;
        TypeAndGo(s_sets[0].probe);
        // The same photo with the gallery already in memory: the unsaved work must be remembered
        // as unsaved, or no second saving would begin.
        EXPECT_THAT(log.opened, testing::Contains(kSavingCacheText)) << "kept at the next Go";
    });
    // Two equal reports: cancelling the write costs the operator nothing but the file.
    EXPECT_EQ(m_messages.Messages(), (Messages{Report("Grace"), Report("Grace")}));
    const std::optional<CacheContents> cached =
        ReadCacheFile(DeriveFileLocations(CascadeIn(folder)).cachePath);
    // Stops here when the file could not be read, before the optional is used. The two entries
    // expected next agree with the two persons enrolled.
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->entries.size(), 2u);
}

// --- the end of the dialog -----------------------------------------------------------------------

struct EndCase {
    const char* name;
    // Has to end the dialog by itself, since the result and the destroyed windows are what is
    // checked.
    std::function<void(CRecognize&, QWidget*)> act;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class RecognizeEnd : public RecognizeDialogTest, public testing::WithParamInterface<EndCase> {};

TEST_P(RecognizeEnd, EndsWithCancelAndDestroysBothWindows) {
    const int result = Run(Shared(), [&](QWidget* window) {
        TypeAndGo(s_sets[0].probe);
        ASSERT_TRUE(m_windows.IsOpen("Image") && m_windows.IsOpen("Image Match"));
        // A Go may close windows of its own, so the calls are forgotten here and the list below
        // holds those made by the ending.
        m_windows.ClearCalls();
        GetParam().act(m_dialog, window);
    });
    EXPECT_EQ(result, IDCANCEL);
    // The order counts as well: the match window goes first, then the picture.
    EXPECT_EQ(m_windows.Destroyed(), (Messages{"Image Match", "Image"}));
    EXPECT_TRUE(m_windows.OpenNames().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, RecognizeEnd,
    testing::Values(EndCase{"Escape",
                            [](CRecognize& d, QWidget*) {
                                QTest::keyClick(EditOf(d, kPathBox), Qt::Key_Escape);
                            }},
                    EndCase{"CancelButton", [](CRecognize& d, QWidget*) { Click(d, IDCANCEL); }},
                    EndCase{"CloseBox", [](CRecognize&, QWidget* window) { window->close(); }}));

// --- opening
// ---------------------------------------------------------------------------------------

struct OpenCase {
    const char* name;
    // Puts the database into the state under test. It runs before the dialog opens, in a folder
    // that holds the cascade and nothing of a gallery.
    std::function<void(const fs::path& dbPath)> prepare;
    // The one message; the database's error text follows the layer's code name.
    std::function<testing::Matcher<std::string>(const fs::path& dbPath)> message;
    std::uintmax_t dbSizeAfter;  // kAnySize: not checked
};

// The two largest values of the type serve as marks, since no real file here comes near such a
// size: all bits set for a size left unchecked, and one less for a file that must not exist.
constexpr std::uintmax_t kAnySize = ~std::uintmax_t{0};
constexpr std::uintmax_t kNoFile = kAnySize - 1;

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class RecognizeOpening : public RecognizeDialogTest,
                         public testing::WithParamInterface<OpenCase> {};

TEST_P(RecognizeOpening, WithoutAUsableDatabaseEndsBeforeShowingWithOneMessage) {
    const OpenCase& c = GetParam();
    const fs::path dbPath = m_work.Path() / "face.db";
    // The cascade is in place, so the database is what keeps the dialog from opening.
    CopyCascadeInto(m_work.Path());
    c.prepare(dbPath);
    bool shown = false;
    const int result = Run(m_work.Path(), [&](QWidget*) { shown = true; });
    EXPECT_FALSE(shown);
    EXPECT_EQ(result, -1);
    EXPECT_THAT(m_messages.Messages(), testing::ElementsAre(c.message(dbPath)));
    // Opening to look creates no face.db.
    if (c.dbSizeAfter == kNoFile) {
        // Leaves before the size is asked for, as fs::file_size throws when there is no file.
        EXPECT_FALSE(fs::exists(dbPath));
        return;
    }
    ASSERT_TRUE(fs::exists(dbPath));
    if (c.dbSizeAfter != kAnySize) {
        // An unchanged size shows that a file which is not a database was neither emptied nor
        // extended by the attempt to open it.
        EXPECT_EQ(fs::file_size(dbPath), c.dbSizeAfter);
    }
}

// Has the signature of OpenCase::message, so it can be given by name. A missing file and a
// database lacking a table lead to this same text.
testing::Matcher<std::string> NoDatabase(const fs::path&) {
    return testing::Eq("No Database Exist to Match the Image");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecognizeOpening,
    testing::Values(OpenCase{"NoFaceDb", [](const fs::path&) {}, NoDatabase, kNoFile},
                    OpenCase{"OnlyFacedata",
                             [](const fs::path& db) {
                                 DbConnection c;
                                 c.Open(db.string().c_str());
                                 // Creates one table of the schema and no more, so the file is a
                                 // valid database that still cannot serve for matching.
                                 c.RunStatement(face_db_schema::kFacedata);
                             },
                             NoDatabase, kAnySize},
                    OpenCase{
                        "NotADatabase",
                        [](const fs::path& db) { std::ofstream(db) << std::string(4096, 'x'); },
                        [](const fs::path& db) -> testing::Matcher<std::string> {
                            // 4096 letters x lack the header of an SQLite file, so SQLite answers
                            // with its result code 26. The path and the error text are checked at
                            // the two ends, leaving the wording between them open.
                            return testing::AllOf(
                                testing::StartsWith("The database " + db.string() +
                                                    " could not be used:\n"),
                                testing::EndsWith("[26]: file is not a database"));
                        },
                        4096}));

// --- A click into another face of a group photo matches that face --------------------------------

// Grace's and Eileen's photographs side by side, each at its own size on a black ground, cut to
// 400 columns around the face so that the group is not squeezed.
cv::Mat GroupOf(const cv::Mat& left, const cv::Mat& right) {
    // As high as the taller photo and as wide as both together: two cuts of 400 columns give 800.
    // The lower photo leaves black below it.
    cv::Mat group(std::max(left.rows, right.rows), left.cols + right.cols, CV_8UC3,
                  cv::Scalar::all(0));
    left.copyTo(group(cv::Rect(0, 0, left.cols, left.rows)));
    // Shifted right by the width of the left photo. The target region has exactly the size of the
    // source, so copyTo writes into the group instead of allocating a new picture.
    right.copyTo(group(cv::Rect(left.cols, 0, right.cols, right.rows)));
    return group;
}

int GreenPixelsIn(const cv::Mat& picture, const cv::Rect& box) {
    cv::Mat green;
    // The box is cut to the picture, because a region reaching outside makes OpenCV throw. Both
    // bounds are the same colour, so pure green alone counts and greenish parts of a photo do not.
    cv::inRange(picture(box & cv::Rect({}, picture.size())), cv::Scalar(0, 255, 0),
                cv::Scalar(0, 255, 0), green);
    return cv::countNonZero(green);
}

// Eileen's face is listed before Grace's: Go matches hers, a click Grace's. Which person a face
// resembles most is the matcher's matter; here the face cut from the box clicked is checked.
TEST_F(RecognizeDialogTest, AClickIntoAnotherFaceMatchesItAndMarksIt) {
    const cv::Mat grey = cv::imread(s_sets[0].probe), astronaut = cv::imread(s_sets[1].probe);
    const cv::Mat group = GroupOf(grey(cv::Rect(56, 0, 400, grey.rows)),
                                  astronaut(cv::Rect(0, 0, 400, astronaut.rows)));
    // PNG keeps the pixels exactly, so the dialog finds the same faces in the file as the detector
    // below finds in memory. JPEG losses could shift the boxes and spoil the exact comparisons.
    const std::string path = m_work.File("group.png");
    ASSERT_TRUE(cv::imwrite(path, group));
    FaceDetector detector;
    ASSERT_TRUE(detector.LoadCascade(ORVANTA_CASCADE));
    // Scaled the way the dialog shows it, so the boxes found here can be used as click positions
    // in the image window.
    const FaceDetector::PictureFaces found = detector.FindFaces(FaceDetector::ScalePhoto(group));
    ASSERT_GE(found.faces.size(), 2u);
    // The largest face on each side is the person's.
    const auto largestOnSide = [&](bool left) {
        cv::Rect best;
        for (const cv::Rect& box : found.faces)
            if ((box.x + box.width / 2 < found.picture.cols / 2) == left &&
                box.area() > best.area())
                best = box;
        return best;
    };
    const cv::Rect grace = largestOnSide(true);
    const cv::Rect eileen = largestOnSide(false);
    ASSERT_FALSE(grace.empty());
    ASSERT_FALSE(eileen.empty());
    const auto cutOf = [&](const cv::Rect& box) {
        // Works on a clone, because the call may draw into the picture it is given and later cuts
        // need the pixels as they were.
        cv::Mat picture = found.picture.clone();
        return FaceDetector::OutlineAndCut(picture, {box}, nullptr);
    };
    // Clicks the middle of the box, well inside it: a box at (100, 50) of 80 by 80 is clicked at
    // (140, 90).
    const auto click = [&](const cv::Rect& box, int event = kLeftDown) {
        return m_windows.SendMouse("Image", event, box.x + box.width / 2, box.y + box.height / 2);
    };
    Run(Shared(), [&](QWidget*) {
        TypeAndGo(path);
        ASSERT_EQ(m_messages.Messages().size(), 1u) << "Go reports the first face";
        // The largest difference of any pixel is 0, so the face Go matched is exactly the first
        // one in the detector's list.
        EXPECT_EQ(cv::norm(g_testFace, cutOf(found.faces[0]), cv::NORM_INF), 0);
        EXPECT_EQ(GreenPixelsIn(m_windows.Image("Image"), grace), 0) << "nothing marked yet";

        m_messages.Clear();
        // Depends on Grace's face not being the one Go matched, since a click into the matched
        // face does nothing. Should the detector list her first, this part fails.
        ASSERT_TRUE(click(grace));
        EXPECT_EQ(m_messages.Messages(), Messages{Report("Grace")});
        EXPECT_EQ(cv::norm(g_testFace, cutOf(grace), cv::NORM_INF), 0);
        cv::Mat marked = m_windows.Image("Image");
        EXPECT_GT(GreenPixelsIn(marked, grace), 0) << "the matched face is marked";
        EXPECT_EQ(GreenPixelsIn(marked, eileen), 0);

        // Outside every face, into the face already matched, or a right click: nothing happens.
        m_messages.Clear();
        // A point in the corner of the picture, outside the faces found. The two clicks after it
        // hit faces but must be ignored as well, one for the face and one for the button.
        m_windows.SendMouse("Image", kLeftDown, 1, 1);
        click(grace);
        click(eileen, kRightDown);
        EXPECT_TRUE(m_messages.Messages().empty());

        // Follows the ignored clicks, so it also shows that they did not stop later ones from
        // working.
        click(eileen);
        EXPECT_EQ(m_messages.Messages().size(), 1u) << "a report for the face clicked";
        EXPECT_EQ(cv::norm(g_testFace, cutOf(eileen), cv::NORM_INF), 0);
        EXPECT_TRUE(m_windows.IsOpen("Image Match"));
        // Fetched again, as the mark has moved since the last look. Grace's box must be free of
        // green now, which means that the picture is drawn afresh and not marked on top of the old
        // outline.
        marked = m_windows.Image("Image");
        EXPECT_GT(GreenPixelsIn(marked, eileen), 0);
        EXPECT_EQ(GreenPixelsIn(marked, grace), 0) << "only the face matched last is marked";
    });
}

}  // namespace
