/*
 * Drives the training dialog as an operator would, by browsing, typing and pressing buttons, and
 * checks its button states, messages, image windows and stored data. Steps are plain values that
 * the fixture's Do turns into clicks and keys while RunScripted has the dialog running; recorders
 * in the fixture supply the file choices and collect messages and window calls. Most checks on the
 * dialog's own controls run inside the script, and those on the database, the result and the
 * closed windows follow once it has ended. Each test works in its own temporary folder, while the
 * enrolment photos are shared by a whole suite.
 */
#include "ui/TrainZone.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "common/DialogScript.h"
#include "common/Enrolment.h"
#include "common/MessageRecorder.h"
#include "common/QuestionRecorder.h"
#include "common/RecordingImageWindows.h"
#include "common/TempDir.h"
#include "face/FileLocations.h"
#include "persons/PersonStore.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Indexed by picture number less one, as is kPathBox. The ids are not consecutive: picture 3 has
// button 1002 and picture 4 has 1013, so an id cannot be computed from the picture number.
constexpr int kBrowse[6] = {1000, 1001, 1002, 1013, 1014, 1015};
constexpr int kPathBox[6] = {1007, 1008, 1009, 1010, 1011, 1012};
// In the order name, address, occupation, other information, which DetailsCase relies on when its
// texts are typed by index.
constexpr int kDetailBox[4] = {1020, 1024, 1025, 1026};
constexpr int kLoad = 1016, kTrain = 1017, kCalibration = 1018, kImageView = 1019;
constexpr int kSave = 1027, kEigens = 1028;
// The six workflow buttons in the order of the state table.
constexpr int kWorkflow[6] = {kLoad, kTrain, kCalibration, kImageView, kEigens, kSave};

// One operator step; picture numbers are 1 to 6.
struct Step {
    // Says how the other two fields are read. Press alone takes target as a button id; the
    // remaining kinds take it as a picture number and subtract one to index the id arrays.
    enum Kind { Browse, CancelBrowse, Type, Backspace, Clear, Press } kind;
    int target = 0;    // picture number, or the button id for Press
    std::string text;  // Browse: which photo ("good", "noface", "missing"); Type: keys
};

Step Browse(int picture, std::string photo = "good") { return {Step::Browse, picture, photo}; }
Step CancelBrowse(int picture) { return {Step::CancelBrowse, picture, {}}; }
Step Type(int picture, std::string keys) { return {Step::Type, picture, keys}; }
Step Backspace(int picture) { return {Step::Backspace, picture, {}}; }
Step Clear(int picture) { return {Step::Clear, picture, {}}; }
Step Press(int id) { return {Step::Press, id, {}}; }

// Fills the six paths in picture order with good photos, the least that a successful Load needs.
std::vector<Step> BrowseAll() {
    std::vector<Step> steps;
    for (int i = 1; i <= 6; ++i) steps.push_back(Browse(i));
    return steps;
}

// Lets a table entry append its own steps to a common start, as in BrowseAll() +
// std::vector{Press(kLoad)}. The left side is taken by value, so the caller's list stays as it
// was.
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Members are built in the order declared and destroyed in reverse. The dialog comes last, so the
// work folder and the recorders exist before it and outlive it.
class TrainZoneTest : public testing::Test {
protected:
    // Runs once for each suite derived from this fixture, so the photo set is written once per
    // suite and not once per case. Tests must treat these shared files as read-only; anything a
    // test changes belongs in m_work.
    static void SetUpTestSuite() {
        s_photos = new TempDir;
        s_set = WritePhotoSet(TestData("grace_hopper.jpg"), s_photos->Path(), "grace");
    }
    static void TearDownTestSuite() { delete s_photos; }

    // The cascade is copied into the test's own folder because the tests look for face.db and the
    // images folder there afterwards. Each case thus starts without anyone enrolled.
    void SetUp() override { m_dialog.SetCascadePath(CopyCascadeInto(m_work.Path())); }

    // The picture number matters only for a good photo, where picture 1 is training[0]. A kind
    // that is neither "noface" nor "missing" counts as good.
    std::string Photo(int picture, const std::string& kind) const {
        if (kind == "noface") return TestData("fruits.jpg");
        if (kind == "missing") return m_work.File("missing.jpg");
        return s_set.training[picture - 1];
    }

    // Carries out one step on the running dialog. Typing, deleting and clearing go through real
    // mouse and key events, so the dialog sees the edits as it would from an operator.
    void Do(const Step& step) {
        switch (step.kind) {
            case Step::Browse:
                // The choice has to be queued before the click, since the click is what asks for a
                // file.
                m_files.Push(Photo(step.target, step.text));
                Click(m_dialog, kBrowse[step.target - 1]);
                break;
            case Step::CancelBrowse:
                // An empty string stands for a file dialog that was cancelled.
                m_files.Push("");
                Click(m_dialog, kBrowse[step.target - 1]);
                break;
            case Step::Type: {
                QLineEdit* box = EditOf(m_dialog, kPathBox[step.target - 1]);
                QTest::mouseClick(box, Qt::LeftButton);
                // The mouse click leaves the cursor wherever it landed in the text. Moving it to
                // the end, without selecting, makes the keys append; Backspace below needs the
                // same to remove the last character.
                box->end(false);
                QTest::keyClicks(box, QString::fromStdString(step.text));
                break;
            }
            case Step::Backspace: {
                QLineEdit* box = EditOf(m_dialog, kPathBox[step.target - 1]);
                QTest::mouseClick(box, Qt::LeftButton);
                box->end(false);
                QTest::keyClick(box, Qt::Key_Backspace);
                break;
            }
            case Step::Clear: {
                QLineEdit* box = EditOf(m_dialog, kPathBox[step.target - 1]);
                QTest::mouseClick(box, Qt::LeftButton);
                // With the whole text selected, a single Delete empties the box whatever its
                // length.
                box->selectAll();
                QTest::keyClick(box, Qt::Key_Delete);
                break;
            }
            case Step::Press:
                Click(m_dialog, step.target);
                break;
        }
    }

    // Gives the states in kWorkflow's order, which is also the column order of the state table.
    // With only Eigens and Save enabled the result is {off, off, off, off, on, on}.
    std::vector<bool> WorkflowStates() const {
        std::vector<bool> states;
        for (int id : kWorkflow) states.push_back(ButtonOf(m_dialog, id)->isEnabled());
        return states;
    }

    std::string Box(int id) const { return EditOf(m_dialog, id)->text().toStdString(); }

    static inline TempDir* s_photos = nullptr;
    static inline PhotoSet s_set;
    TempDir m_work;
    MessageRecorder m_messages;
    RecordingImageWindows m_windows;
    FileChoices m_files;
    // Keep this after the folder and the recorders, for the order of construction and destruction
    // described at the class.
    CTrainZone m_dialog;
};

// --- the state table -------------------------------------------------------------------------

constexpr bool on = true, off = false;

struct StateCase {
    const char* name;
    std::vector<Step> steps;
    // Load, Train, Calibration, Image View, Eigens, Save
    std::vector<bool> states;
};

void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class TrainZoneStates : public TrainZoneTest, public testing::WithParamInterface<StateCase> {};

TEST_P(TrainZoneStates, SixWorkflowButtonsFollowTheSteps) {
    // The states are read inside the script, while the dialog is still running and before anything
    // closes it.
    RunScripted(m_dialog, [&](QWidget*) {
        for (const Step& step : GetParam().steps) Do(step);
        EXPECT_EQ(WorkflowStates(), GetParam().states);
        // The Browse buttons have no column in the table because they stay enabled in each of its
        // states.
        for (int id : kBrowse) EXPECT_TRUE(ButtonOf(m_dialog, id)->isEnabled());
    });
}

// Load depends on all six boxes being non-empty, not on the files being usable: a lone "x" in box
// 6 enables it. After Train it also takes an edit to enable Load again, and typing "x" and
// deleting it counts as one although the path ends up unchanged. A failed Load turns off whatever
// an earlier Load or Train had enabled and leaves only Load itself on.
INSTANTIATE_TEST_SUITE_P(
    Table, TrainZoneStates,
    testing::Values(
        StateCase{"NewDialog", {}, {off, off, off, off, off, off}},
        StateCase{"FivePaths",
                  {Browse(1), Browse(2), Browse(3), Browse(4), Browse(5)},
                  {off, off, off, off, off, off}},
        StateCase{"SixthPathEnablesLoad", BrowseAll(), {on, off, off, off, off, off}},
        StateCase{"TypingTheFirstCharacterOfTheLastBox",
                  {Browse(1), Browse(2), Browse(3), Browse(4), Browse(5), Type(6, "x")},
                  {on, off, off, off, off, off}},
        StateCase{
            "DeletingTheLastCharacterOfABox",
            {Browse(1), Browse(2), Browse(3), Browse(4), Browse(5), Type(6, "x"), Backspace(6)},
            {off, off, off, off, off, off}},
        StateCase{"CancelledBrowseKeepsThePath",
                  BrowseAll() + std::vector{CancelBrowse(3)},
                  {on, off, off, off, off, off}},
        StateCase{"ClearedPathDisablesLoad",
                  BrowseAll() + std::vector{Clear(3)},
                  {off, off, off, off, off, off}},
        StateCase{"Load", BrowseAll() + std::vector{Press(kLoad)}, {on, on, on, on, off, off}},
        StateCase{"LoadTwice",
                  BrowseAll() + std::vector{Press(kLoad), Press(kLoad)},
                  {on, on, on, on, off, off}},
        StateCase{"EditAfterLoadChangesOnlyLoad",
                  BrowseAll() + std::vector{Press(kLoad), Clear(2)},
                  {off, on, on, on, off, off}},
        StateCase{"Train",
                  BrowseAll() + std::vector{Press(kLoad), Press(kTrain)},
                  {off, off, off, off, on, on}},
        StateCase{
            "EditAfterTrainEnablesLoadAgain",
            BrowseAll() + std::vector{Press(kLoad), Press(kTrain), Type(1, "x"), Backspace(1)},
            {on, off, off, off, on, on}},
        StateCase{"LoadAfterTrainDisablesSaveAndEigens",
                  BrowseAll() + std::vector{Press(kLoad), Press(kTrain), Type(1, "x"), Backspace(1),
                                            Press(kLoad)},
                  {on, on, on, on, off, off}},
        StateCase{"Save",
                  BrowseAll() + std::vector{Press(kLoad), Press(kTrain), Press(kSave)},
                  {off, off, off, off, off, off}},
        StateCase{"FailedLoadUnreadablePhoto",
                  BrowseAll() + std::vector{Browse(3, "missing"), Press(kLoad)},
                  {on, off, off, off, off, off}},
        StateCase{"FailedLoadNoFace",
                  BrowseAll() + std::vector{Browse(4, "noface"), Press(kLoad)},
                  {on, off, off, off, off, off}},
        StateCase{"FailedLoadAfterAGoodOne",
                  BrowseAll() + std::vector{Press(kLoad), Browse(4, "noface"), Press(kLoad)},
                  {on, off, off, off, off, off}},
        StateCase{"FailedLoadAfterTrain",
                  BrowseAll() +
                      std::vector{Press(kLoad), Press(kTrain), Browse(4, "noface"), Press(kLoad)},
                  {on, off, off, off, off, off}}));

// One choice may carry several paths, separated by null characters. The first goes to the picture
// whose Browse button was pressed and the rest to the pictures after it.
TEST_F(TrainZoneTest, SeveralFilesInOneDialogFillThePictureAndTheNextOnes) {
    RunScripted(m_dialog, [&](QWidget*) {
        const auto& photos = s_set.training;
        std::string six;
        // The separator is built as std::string(1, '\0') because a literal holding only a null
        // character would convert to an empty string and the paths would run together. No
        // separator goes before the first path, and none after the last.
        for (const std::string& photo : photos)
            six += (six.empty() ? "" : std::string(1, '\0')) + photo;
        m_files.Push(six);
        Click(m_dialog, kBrowse[0]);
        EXPECT_TRUE(m_files.LastFlags() & OFN_ALLOWMULTISELECT);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(Box(kPathBox[i]), photos[i]) << i;
        EXPECT_TRUE(ButtonOf(m_dialog, kLoad)->isEnabled());

        // From picture 5 on, three files: the third has no picture left.
        m_files.Push(photos[0] + '\0' + photos[1] + '\0' + photos[2]);
        // Index 4 is picture 5, so its box takes photos[0] and box 6 takes photos[1], while
        // photos[2] is dropped. Box 4 still holds photos[3], which shows that filling neither
        // wraps round nor reaches back.
        Click(m_dialog, kBrowse[4]);
        EXPECT_EQ(Box(kPathBox[3]), photos[3]);
        EXPECT_EQ(Box(kPathBox[4]), photos[0]);
        EXPECT_EQ(Box(kPathBox[5]), photos[1]);
    });
}

// --- what Load, Train and Save do --------------------------------------------------------------

TEST_F(TrainZoneTest, FailedLoadShowsTheTrainersMessageAndNoPictures) {
    RunScripted(m_dialog, [&](QWidget*) {
        // The last step replaces the good path of picture 4, so Load is enabled and fails on the
        // photo itself and not on an empty box.
        for (const Step& step : BrowseAll() + std::vector{Browse(4, "noface")}) Do(step);
        Do(Press(kLoad));
    });
    // Comparing the whole list also proves that no second message was shown. The message counts
    // pictures from 1 and repeats the path as it was entered.
    EXPECT_EQ(m_messages.Messages(),
              Names{"No face was found in picture 4: " + TestData("fruits.jpg")});
    EXPECT_FALSE(m_windows.IsOpen("Image"));
}

struct DetailsCase {
    const char* name;
    std::array<std::string, 4> typed;  // name, address, occupation, other information
    std::array<std::string, 4> stored;
};

void PrintTo(const DetailsCase& c, std::ostream* os) { *os << c.name; }

class TrainZoneSave : public TrainZoneTest, public testing::WithParamInterface<DetailsCase> {};

// Follows one enrolment from the six paths to the stored row. The windows opened on the way must
// survive Save, although the boxes are emptied.
TEST_P(TrainZoneSave, StoresTheDetailsEmptiesTheTenBoxesAndKeepsTheWindows) {
    const DetailsCase& c = GetParam();
    RunScripted(m_dialog, [&](QWidget*) {
        for (const Step& step : BrowseAll()) Do(step);
        Do(Press(kLoad));
        // Calibration has to be pressed before Train, which disables it, and Eigens only after
        // Train, which enables it. Each opens a window that the check after Save expects to find
        // still open.
        Click(m_dialog, kCalibration);
        Do(Press(kTrain));
        Click(m_dialog, kEigens);
        for (int i = 0; i < 4; ++i)
            QTest::keyClicks(EditOf(m_dialog, kDetailBox[i]), QString::fromStdString(c.typed[i]));
        // Drops what was shown before this point, so that the comparison below sees Save's message
        // alone.
        m_messages.Clear();
        Do(Press(kSave));
        EXPECT_EQ(m_messages.Messages(), Names{"Training Data has been Saved."});
        for (int id : kPathBox) EXPECT_EQ(Box(id), "") << "box " << id;
        for (int id : kDetailBox) EXPECT_EQ(Box(id), "") << "box " << id;
        EXPECT_EQ(m_windows.OpenNames(),
                  (std::set<std::string>{"Image", "Face Prepared", "Eigen Faces"}));
    });
    // Read back through a separate connection once the dialog has ended, so the check is on what
    // reached the file. The folder started without a database, so the person saved is number 1.
    DbConnection db;
    db.Open((m_work.Path() / "face.db").string().c_str());
    const std::optional<PersonRow> person =
        PersonStore(db, (m_work.Path() / "images/").string()).FindPerson(1);
    ASSERT_TRUE(person);
    EXPECT_EQ(person->details.name, c.stored[0]);
    EXPECT_EQ(person->details.address, c.stored[1]);
    EXPECT_EQ(person->details.occupation, c.stored[2]);
    EXPECT_EQ(person->details.otherinfo, c.stored[3]);
}

// A default replaces only an empty text. A single space is stored as typed, so the fields are not
// trimmed first, and each field is decided by itself: the second case mixes kept texts with one
// default.
INSTANTIATE_TEST_SUITE_P(Details, TrainZoneSave,
                         testing::Values(
                             // "Ocuupation" is the stored default, spelt so on purpose.
                             DetailsCase{"AllBlankGetDefaults",
                                         {"", "", "", ""},
                                         {"No Name Entered", "No Address Entered",
                                          "No Ocuupation Entered", "No Extra Info Entered"}},
                             DetailsCase{"SingleSpaceIsKept",
                                         {" ", "1 Main St", " ", ""},
                                         {" ", "1 Main St", " ", "No Extra Info Entered"}},
                             DetailsCase{"AllTyped",
                                         {"Grace Hopper", "Arlington", "Rear admiral", "COBOL"},
                                         {"Grace Hopper", "Arlington", "Rear admiral", "COBOL"}}));

// Each case spoils the working folder in one way before the dialog runs. The expected message is a
// function of the folder because its path, which the message contains, is known only at run time.
struct SaveFailureCase {
    const char* name;
    // Prepares the working folder; what it returns lives until the dialog has ended.
    std::function<std::shared_ptr<void>(const fs::path& folder)> prepare;
    std::function<testing::Matcher<std::string>(const fs::path& folder)> message;
};

void PrintTo(const SaveFailureCase& c, std::ostream* os) { *os << c.name; }

class TrainZoneSaveFailure : public TrainZoneTest,
                             public testing::WithParamInterface<SaveFailureCase> {};

TEST_P(TrainZoneSaveFailure, ShowsOneMessageAndKeepsTheWorkForAnotherTry) {
    // Held in a local so that whatever the case set up, such as an open lock, lasts through the
    // whole dialog and the checks after it.
    const std::shared_ptr<void> held = GetParam().prepare(m_work.Path());
    RunScripted(m_dialog, [&](QWidget*) {
        for (const Step& step : BrowseAll()) Do(step);
        Do(Press(kLoad));
        // The locked case has to outlast this wait. Its lock is not released while the dialog
        // runs, so the wait is certain to run out.
        m_dialog.m_pTrainer->m_db.SetBusyWait(100);
        Do(Press(kTrain));
        QTest::keyClicks(EditOf(m_dialog, 1020), "Grace");
        m_messages.Clear();
        Do(Press(kSave));
        // Save empties the boxes only when it succeeds. Here the name and the first path must
        // remain, with Save and Eigens still enabled, so the operator can press Save again without
        // retraining.
        EXPECT_EQ(Box(1020), "Grace");
        EXPECT_EQ(Box(1007), s_set.training[0]);
        EXPECT_EQ(WorkflowStates(), (std::vector<bool>{off, off, off, off, on, on}));
    });
    // ElementsAre with a single matcher demands exactly one message, so a second one fails the
    // test even if the first is right.
    EXPECT_THAT(m_messages.Messages(), testing::ElementsAre(GetParam().message(m_work.Path())));
}

// Pins the start, which names the database file, and the end, which gives the reason. Any text
// between the two is left open.
testing::Matcher<std::string> DatabaseFailure(const fs::path& folder, const char* ending) {
    return testing::AllOf(testing::StartsWith("The database " + (folder / "face.db").string() +
                                              " could not be used:\n"),
                          testing::EndsWith(ending));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrainZoneSaveFailure,
    testing::Values(SaveFailureCase{"NotADatabase",
                                    [](const fs::path& folder) {
                                        // The stream is a temporary, closed at the end of this
                                        // statement, so the 4096 bytes are in the file before the
                                        // dialog opens it. Nothing needs to be kept alive, hence
                                        // the empty pointer.
                                        std::ofstream(folder / "face.db") << std::string(4096, 'x');
                                        return std::shared_ptr<void>();
                                    },
                                    [](const fs::path& folder) {
                                        return DatabaseFailure(folder, "file is not a database");
                                    }},
                    SaveFailureCase{"LockedPastTheBusyWait",
                                    [](const fs::path& folder) {
                                        auto other = std::make_shared<DbConnection>();
                                        other->Open((folder / "face.db").string().c_str());
                                        // An exclusive transaction keeps other connections from
                                        // writing until it ends. It is never committed here and
                                        // lasts as long as the connection.
                                        other->RunStatement("begin exclusive;");
                                        // Converting to shared_ptr<void> hides the type but keeps
                                        // the original deleter, so the connection is properly
                                        // destroyed, and its lock released, when the test lets go
                                        // of it.
                                        return std::shared_ptr<void>(other);
                                    },
                                    [](const fs::path& folder) {
                                        return DatabaseFailure(folder, "database is locked");
                                    }},
                    SaveFailureCase{"ImagesFolderIsAFile",
                                    [](const fs::path& folder) {
                                        // A plain file already has the name, so a folder called
                                        // images cannot be made beside it.
                                        std::ofstream(folder / "images") << "not a folder";
                                        return std::shared_ptr<void>();
                                    },
                                    [](const fs::path& folder) -> testing::Matcher<std::string> {
                                        return testing::StartsWith(
                                            "Could not create the images folder " +
                                            (folder / "images/").string());
                                    }}));

// --- the end of the dialog ---------------------------------------------------------------------

struct EndCase {
    const char* name;
    bool loaded;
    std::function<void(CTrainZone&, QWidget*)> end;
    int result;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class TrainZoneEnd : public TrainZoneTest, public testing::WithParamInterface<EndCase> {};

// After a load, a tile clicked open, a second load from other paths and another tile: the end
// closes every window, those of the first paths included.
TEST_P(TrainZoneEnd, ClosesEveryTrainerWindowOrTouchesNone) {
    const EndCase& c = GetParam();
    // A failed ASSERT inside this lambda returns from the lambda only; the checks after
    // RunScripted still run.
    const int result = RunScripted(m_dialog, [&](QWidget* window) {
        if (c.loaded) {
            for (const Step& step : BrowseAll()) Do(step);
            Do(Press(kLoad));
            ASSERT_TRUE(m_windows.SendMouse("Image", 1, 100, 100));  // picture 1
            Do(Browse(1, "good"));  // the same photo under another name
            m_files.Push(s_set.probe);
            Click(m_dialog, kBrowse[0]);
            Do(Press(kLoad));
            ASSERT_TRUE(m_windows.SendMouse("Image", 1, 100, 100));
            Click(m_dialog, kCalibration);
            // A tile's window is named after the photo's path. The one opened from training[0]
            // stays open through the second Load, so with the probe's window, the tiles and the
            // calibration window there are four to close.
            ASSERT_EQ(m_windows.OpenNames(), (std::set<std::string>{"Image", s_set.training[0],
                                                                    s_set.probe, "Face Prepared"}));
        }
        // Forgets the calls made while setting up, so that what is recorded from here on belongs
        // to the end of the dialog.
        m_windows.ClearCalls();
        c.end(m_dialog, window);
    });
    EXPECT_EQ(result, c.result);
    // Windows must be gone by the time the dialog has returned, whichever way it was left.
    EXPECT_TRUE(m_windows.OpenNames().empty());
    if (!c.loaded) {
        EXPECT_TRUE(m_windows.Destroyed().empty()) << "no window touched before any load";
    }
}

// The close box and Escape both give IDCANCEL, with or without a load. Enter gives IDOK, and the
// box is clicked first so that the key arrives while it has the focus.
INSTANTIATE_TEST_SUITE_P(
    Ways, TrainZoneEnd,
    testing::Values(
        EndCase{"CloseBoxBeforeLoad", false, [](CTrainZone&, QWidget* w) { w->close(); }, IDCANCEL},
        EndCase{"EscapeBeforeLoad", false,
                [](CTrainZone&, QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }, IDCANCEL},
        EndCase{"CloseBoxAfterLoad", true, [](CTrainZone&, QWidget* w) { w->close(); }, IDCANCEL},
        EndCase{"EscapeAfterLoad", true,
                [](CTrainZone&, QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }, IDCANCEL},
        EndCase{"EnterInADetailBoxAfterLoad", true,
                [](CTrainZone& d, QWidget*) {
                    QLineEdit* box = EditOf(d, 1020);
                    QTest::mouseClick(box, Qt::LeftButton);
                    QTest::keyClick(box, Qt::Key_Return);
                },
                IDOK}));

}  // namespace

namespace {

// The operator's answer to the duplicate question, with the messages and the stored state that
// must follow from it.
struct DuplicateCase {
    const char* name;
    bool answer;
    Names messages;
    bool stored;  // whether the second entry is in face.db afterwards
};

void PrintTo(const DuplicateCase& c, std::ostream* os) { *os << c.name; }

class TrainZoneDuplicate : public TrainZoneTest,
                           public testing::WithParamInterface<DuplicateCase> {};

// The same photos enrolled a second time: Save asks first, naming the person already enrolled.
TEST_P(TrainZoneDuplicate, SaveAsksNamingThePersonTheFacesMatch) {
    // Enrols through the cascade in the same folder, so the dialog later opens the database that
    // already holds this person. The number must be 1 because the question below quotes it.
    ASSERT_EQ(EnrolPerson(m_work.File(kCascadeFileName), s_set, "Grace"), 1);
    // Has to exist before Save is pressed: it answers the question with the case's yes or no and
    // keeps its text.
    QuestionRecorder questions(GetParam().answer);
    RunScripted(m_dialog, [&](QWidget*) {
        for (const Step& step : BrowseAll()) Do(step);
        Do(Press(kLoad));
        Do(Press(kTrain));
        QTest::keyClicks(EditOf(m_dialog, 1020), "Grace again");
        m_messages.Clear();
        Do(Press(kSave));
        EXPECT_EQ(m_messages.Messages(), GetParam().messages);
        // No keeps the work for another try, as a save that failed does.
        if (!GetParam().stored) {
            EXPECT_EQ(Box(1020), "Grace again");
            EXPECT_EQ(WorkflowStates(), (std::vector<bool>{off, off, off, off, on, on}));
        }
    });
    // Asked exactly once whichever answer is given. The name is that of the person already stored,
    // not the "Grace again" just typed.
    EXPECT_EQ(questions.Questions(), Names{"These faces already match Grace (person 1), who is "
                                           "enrolled. Save this person all the same?"});
    DbConnection db;
    db.Open((m_work.Path() / "face.db").string().c_str());
    PersonStore store(db, (m_work.Path() / "images/").string());
    // Grace is person 1, so a second entry would be person 2. The row and the photo file must
    // agree: after Yes both exist, after No neither does.
    EXPECT_EQ(store.FindPerson(2).has_value(), GetParam().stored);
    EXPECT_EQ(fs::exists(store.PhotoPath(2)), GetParam().stored);
}

// No leaves the message list empty: declining is neither reported as a failure nor confirmed as a
// save.
INSTANTIATE_TEST_SUITE_P(
    Answers, TrainZoneDuplicate,
    testing::Values(DuplicateCase{"YesSaves", true, {"Training Data has been Saved."}, true},
                    DuplicateCase{"NoStoresNothing", false, {}, false}),
    [](const testing::TestParamInfo<DuplicateCase>& info) { return std::string(info.param.name); });

}  // namespace
