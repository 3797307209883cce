/*
 * Drives the main dialog with key presses, button clicks and menu choices, and checks which
 * windows it opens, which messages it gives and how its modal run ends. The fixture owns a
 * temporary folder, a message recorder and the dialog. Tests step into a temporary folder first,
 * because the cascade and the persons are looked up in the current folder. Except for the run of
 * the whole application, a test hands RunScripted a script that acts on the open dialog, and
 * RunNested plays a second script in a window opened from there. Values gathered inside a script
 * are often checked after it, so a script that never ran shows up as a failure.
 */
#include "app/OrvantaDlg.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include "app/Orvanta.h"
#include "common/DialogScript.h"
#include "common/Enrolment.h"
#include "common/MessageRecorder.h"
#include "common/PhotoSet.h"
#include "common/RecordingImageWindows.h"
#include "common/TempDir.h"
#include "face/FileLocations.h"
#include "platform/DeviceContext.h"
#include "platform/DialogWindow.h"
#include "ui/MatchMethodSetting.h"
#include "ui/PersonsWindow.h"

namespace {

namespace fs = std::filesystem;
using Messages = std::vector<std::string>;

// Ids for Click. The application test has no dialog object of its own to pass, so it finds its
// button by text instead.
constexpr int kTrain = 1000, kRecognize = 1001, kExit = 1002;
// Compared word for word, as part of the whole list of recorded messages.
const std::string kCascadeMessage = "Could not open Classifier Cascade";

// The current folder for the length of a test.
class InFolder {
public:
    // The old folder is stored before the change. If the change throws, no destructor runs, and
    // the current folder is still the old one.
    explicit InFolder(const fs::path& folder) : m_previous(fs::current_path()) {
        fs::current_path(folder);
    }
    // Runs before the destructor of a temporary folder declared earlier, so the process has left
    // that folder by the time its owner goes away.
    ~InFolder() { fs::current_path(m_previous); }

private:
    fs::path m_previous;
};

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, the same as an
// empty file, so callers test for a regular file first.
std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Polls until the active popup is a menu, since it may appear only after further events are
// handled. Gives null when the wait runs out.
QMenu* OpenPopupMenu() {
    QMenu* menu = nullptr;
    // The assignment inside the condition is meant: the cast gives null for no popup or another
    // kind of popup, which keeps the wait going.
    const bool opened = QTest::qWaitFor(
        [&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); });
    return opened ? menu : nullptr;
}

// The main dialog with its painting open to the tests.
class PaintableOrvantaDlg : public COrvantaDlg {
public:
    using COrvantaDlg::OnPaint;
};

// Members are built in this order and destroyed in reverse, so both recorders are in place before
// the dialog is constructed and outlast it.
class MainDialogTest : public testing::Test {
protected:
    TempDir m_work;
    MessageRecorder m_messages;
    RecordingImageWindows m_windows;
    PaintableOrvantaDlg m_dialog;
};

// --- the cascade check -----------------------------------------------------------------------

struct CascadeCase {
    const char* name;
    // Called with the full path at which the dialog will look, before the dialog runs.
    std::function<void(const fs::path& cascade)> prepare;
    // The complete list expected, in order; an empty list means that no warning may appear.
    Messages messages;
};

// GoogleTest finds this through the argument's namespace and prints the case by name rather than
// as raw bytes.
void PrintTo(const CascadeCase& c, std::ostream* os) { *os << c.name; }

class CascadeCheck : public MainDialogTest, public testing::WithParamInterface<CascadeCase> {};

// Records the state of the cascade path before the run and compares it afterwards, so that merely
// checking the file can neither create nor alter it.
TEST_P(CascadeCheck, WarnsOnceOpensTheDialogKeepsTheAbsolutePathAndChangesNothing) {
    const fs::path cascade = m_work.Path() / kCascadeFileName;
    GetParam().prepare(cascade);
    // Taken after the preparation and before the run, so one comparison covers both a missing file
    // that must stay missing and a present one that must stay.
    const bool existed = fs::exists(cascade);
    // A folder of that name exists too but has no text to read, hence the second condition.
    const std::string before = existed && fs::is_regular_file(cascade) ? FileText(cascade) : "";

    // The fixture has already constructed the dialog, so the path expected below belongs to the
    // folder that is current when the dialog runs.
    InFolder here(m_work.Path());
    bool shown = false;
    RunScripted(m_dialog, [&](QWidget*) { shown = true; });
    EXPECT_TRUE(shown);
    EXPECT_EQ(m_messages.Messages(), GetParam().messages);
    EXPECT_EQ(m_dialog.m_strCascadePath, cascade.string());
    EXPECT_EQ(fs::exists(cascade), existed) << "never created";
    if (existed && fs::is_regular_file(cascade)) {
        EXPECT_EQ(FileText(cascade), before) << "never truncated or written";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CascadeCheck,
    testing::Values(
        CascadeCase{"Writable", [](const fs::path& c) { fs::copy_file(ORVANTA_CASCADE, c); }, {}},
        CascadeCase{"Missing", [](const fs::path&) {}, {kCascadeMessage}},
        // Kept as it stands: the check asks for writing, so a read-only cascade warns too.
        CascadeCase{"ReadOnly",
                    [](const fs::path& c) {
                        fs::copy_file(ORVANTA_CASCADE, c);
                        // The copy has to come first, since the file is made read-only here. An
                        // account that ignores permission bits, as root does, can still open it
                        // for writing.
                        fs::permissions(c, fs::perms::owner_read | fs::perms::group_read |
                                               fs::perms::others_read);
                    },
                    {kCascadeMessage}},
        CascadeCase{"AFolderOfThatName",
                    [](const fs::path& c) { fs::create_directory(c); },
                    {kCascadeMessage}}));

// The path handed to Recognize follows the current folder: it finds the person's file in images/
// there, and creates no face.db.
TEST_F(MainDialogTest, RecognizeGoesOnToItsOwnCheckInTheCurrentFolder) {
    // The same steps run in two folders within one process, so a path remembered from the first
    // pass would fail the second.
    TempDir other;
    for (const fs::path& folder : {m_work.Path(), other.Path()}) {
        // Both passes share one recorder and the list is compared as a whole, so the messages of
        // the first pass must go.
        m_messages.Clear();
        fs::create_directory(folder / "images");
        // The file holds one letter and is no picture; the expected refusal rests on its being
        // there. The unnamed stream closes at the end of the statement, before the dialog looks.
        std::ofstream(folder / "images" / "1img.jpg") << "x";
        InFolder here(folder);
        PaintableOrvantaDlg dialog;
        // Starts as true, so the check below passes only if the script ran and RunNested reported
        // that no window came up.
        bool recognizeShown = true;
        RunScripted(dialog, [&](QWidget*) {
            recognizeShown = RunNested([&] { Click(dialog, kRecognize); }, [](QWidget*) {});
        });
        EXPECT_FALSE(recognizeShown);
        EXPECT_EQ(dialog.m_strCascadePath, (folder / kCascadeFileName).string());
        // The first message comes from the dialog's own check of the cascade, the second from
        // pressing Recognize. The missing cascade therefore does not stop the button from working.
        EXPECT_EQ(m_messages.Messages(),
                  (Messages{kCascadeMessage,
                            "face.db is missing, but images/ holds the files of 1 person: restore "
                            "face.db, or move images/ aside to start a new gallery"}));
        EXPECT_FALSE(fs::exists(folder / "face.db"));
    }
}

// Opens the zone twice from one run of the dialog and leaves text behind the first time. A zone
// that was reused would show "typed" on the second opening.
TEST_F(MainDialogTest, TrainOpensAFreshTrainingZoneEachTimeEvenWithoutTheCascade) {
    InFolder here(m_work.Path());
    std::vector<QString> firstBoxes;
    RunScripted(m_dialog, [&](QWidget*) {
        for (int press = 0; press < 2; ++press) {
            const bool shown = RunNested([&] { Click(m_dialog, kTrain); },
                                         [&](QWidget* zone) {
                                             EXPECT_EQ(zone->windowTitle(), "Training Zone");
                                             QLineEdit* first =
                                                 zone->findChildren<QLineEdit*>().front();
                                             // Read before typing, so the list holds what each
                                             // zone opened with and not what the script entered.
                                             firstBoxes.push_back(first->text());
                                             QTest::keyClicks(first, "typed");
                                         });
            EXPECT_TRUE(shown);
        }
    });
    EXPECT_EQ(firstBoxes, (std::vector<QString>{"", ""}));
}

TEST_F(MainDialogTest, AboutComesFromTheSystemMenuBelowASeparator) {
    InFolder here(m_work.Path());
    RunScripted(m_dialog, [&](QWidget* window) {
        // Alt+Space is the usual key for a window's system menu. The menu opens as a popup of its
        // own and has to be waited for.
        QTest::keyClick(window, Qt::Key_Space, Qt::AltModifier);
        QMenu* menu = OpenPopupMenu();
        // A failed assertion leaves only this script, not the whole test, and compiles here
        // because the script returns nothing.
        ASSERT_TRUE(menu);
        // Separators are written as "-" so that their places are compared too. The resulting order
        // fixes the indexes used below: 2 is About, 3 is Persons and 5 is the eigenfaces entry.
        QStringList texts;
        for (QAction* action : menu->actions())
            texts << (action->isSeparator() ? "-" : action->text());
        EXPECT_EQ(texts, (QStringList{"&Close", "-", "&About Orvanta...", "&Persons...", "-",
                                      "Match with each person's &eigenfaces",
                                      "Match with &LBP histograms"}));
        EXPECT_EQ(menu->actions()[2]->shortcut(), QKeySequence(Qt::Key_F1));
        EXPECT_EQ(menu->actions()[3]->shortcut(), QKeySequence("Ctrl+P"));
        EXPECT_TRUE(menu->actions()[5]->isChecked()) << "the eigenfaces until chosen";
        QString title, line;
        const bool shown = RunNested([&] { menu->actions()[2]->trigger(); },
                                     [&](QWidget* about) {
                                         title = about->windowTitle();
                                         // Labels without text are passed over; of those with text
                                         // the last one found is kept.
                                         for (QLabel* label : about->findChildren<QLabel*>())
                                             if (!label->text().isEmpty()) line = label->text();
                                         QPushButton* ok = about->findChild<QPushButton*>();
                                         ASSERT_TRUE(ok);
                                         EXPECT_EQ(ok->text(), "OK");
                                         QTest::mouseClick(ok, Qt::LeftButton);
                                     });
        EXPECT_TRUE(shown);
        EXPECT_EQ(title, "About Orvanta");
        EXPECT_EQ(line, "Orvanta Version 1.0");
        EXPECT_TRUE(window->isVisible()) << "the main dialog stays";
    });
}

TEST_F(MainDialogTest, PersonsComesFromTheSystemMenuBelowAboutWithTheWorkingFoldersPersons) {
    {
        // Stands in while the person is enrolled, so that the final check on m_messages concerns
        // the dialog alone.
        MessageRecorder quiet;
        const std::string cascade = CopyCascadeInto(m_work.Path());
        // The working folder holds no persons yet, so the first one enrolled gets number 1. The
        // rest of the test is pointless without that person, hence the assertion.
        ASSERT_EQ(
            EnrolPerson(cascade, WritePhotoSet(TestData("grace_hopper.jpg"), m_work.Path(), "g"),
                        "Grace"),
            1);
    }
    InFolder here(m_work.Path());
    RunScripted(m_dialog, [&](QWidget* window) {
        QTest::keyClick(window, Qt::Key_Space, Qt::AltModifier);
        QMenu* menu = OpenPopupMenu();
        ASSERT_TRUE(menu);
        ASSERT_EQ(menu->actions()[3]->text(), "&Persons...");
        QString title, name;
        // No real count is negative, so a nested script that never ran, or stopped early, fails
        // the check on the rows.
        int rows = -1;
        const bool shown = RunNested([&] { menu->actions()[3]->trigger(); },
                                     [&](QWidget* persons) {
                                         title = persons->windowTitle();
                                         auto* list = qobject_cast<PersonsWindow*>(persons);
                                         ASSERT_TRUE(list);
                                         rows = list->Model().rowCount();
                                         // The script selects nothing, so the only person must
                                         // already be shown when the window opens.
                                         name = persons->findChild<QLineEdit*>("name")->text();
                                     });
        EXPECT_TRUE(shown);
        EXPECT_EQ(title, "Persons");
        EXPECT_EQ(rows, 1);
        EXPECT_EQ(name, "Grace");
        EXPECT_TRUE(window->isVisible()) << "the main dialog stays";
    });
    // The cascade was copied into the folder, so opening the dialog gives no warning either.
    EXPECT_EQ(m_messages.Messages(), Messages{});
}

// The key goes straight to the main window with its menu closed, so the shortcut has to work
// without the menu entry being on screen. No person is enrolled here, and the window opens all the
// same.
TEST_F(MainDialogTest, CtrlPOpensThePersonsWindowWithoutTheMenu) {
    InFolder here(m_work.Path());
    RunScripted(m_dialog, [&](QWidget* window) {
        QString title;
        const bool shown =
            RunNested([&] { QTest::keyClick(window, Qt::Key_P, Qt::ControlModifier); },
                      [&](QWidget* persons) { title = persons->windowTitle(); });
        EXPECT_TRUE(shown);
        EXPECT_EQ(title, "Persons");
    });
}

TEST_F(MainDialogTest, TheMatcherChosenInItsMenuIsKeptAndChecked) {
    TempDir settings;
    // Keeps the choice made here out of the user's own settings. The path applies to QSettings
    // objects created afterwards, so it is set before the dialog runs.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(settings.Path().string()));
    InFolder here(m_work.Path());
    RunScripted(m_dialog, [&](QWidget* window) {
        // Sends the command number directly instead of going through the popup; the cast relies on
        // the script being handed a DialogWindow.
        emit static_cast<DialogWindow*>(window)->sysCommandRequested(0x110);
        EXPECT_EQ(LoadMatchMethod(), MatchMethod::Lbp);
        const std::vector<CMenu::Item>& items = m_dialog.GetSystemMenu()->Items();
        // The two matchers are the last entries, eigenfaces and then LBP, so these two checks show
        // that the mark has moved and not merely been added.
        EXPECT_TRUE(items.back().flags & MF_CHECKED);
        EXPECT_FALSE(items[items.size() - 2].flags & MF_CHECKED);
    });
}

TEST_F(MainDialogTest, APhotoNamedAtStartOpensRecognizeWithItsPath) {
    {
        MessageRecorder quiet;
        const std::string cascade = CopyCascadeInto(m_work.Path());
        ASSERT_EQ(
            EnrolPerson(cascade, WritePhotoSet(TestData("grace_hopper.jpg"), m_work.Path(), "g"),
                        "Grace"),
            1);
    }
    InFolder here(m_work.Path());
    // Has to be set before the run, since the dialog opens Recognize from it without any click.
    m_dialog.m_strStartPhoto = TestData("grace_hopper.jpg");
    QString title, path;
    bool goEnabled = false;
    RunScripted(m_dialog, [&](QWidget*) {
        QWidget* recognize = nullptr;
        // Recognize is opened by the dialog itself and not by an action of the script, so it is
        // looked for among the visible top-level windows while events are handled.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (widget->isVisible() && widget->windowTitle() == "Recognize") recognize = widget;
            return recognize != nullptr;
        }));
        title = recognize->windowTitle();
        path = recognize->findChild<QLineEdit*>()->text();
        for (QPushButton* button : recognize->findChildren<QPushButton*>())
            if (button->text() == "Go") goEnabled = button->isEnabled();
        // No nested script looks after this window, so it is closed here before the outer script
        // returns.
        recognize->close();
    });
    EXPECT_EQ(path.toStdString(), TestData("grace_hopper.jpg"));
    EXPECT_TRUE(goEnabled);
    EXPECT_EQ(m_messages.Messages(), Messages{});
}

// --- the end of the program --------------------------------------------------------------------

struct EndCase {
    const char* name;
    // Gets both the dialog and its window, because Click works on the dialog while keys and
    // closing go to the widget.
    std::function<void(CDialog&, QWidget*)> end;
    // The value that the modal run returns.
    int result;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class MainDialogEnd : public MainDialogTest, public testing::WithParamInterface<EndCase> {};

TEST_P(MainDialogEnd, EndsTheModalRun) {
    InFolder here(m_work.Path());
    EXPECT_EQ(RunScripted(m_dialog, [&](QWidget* w) { GetParam().end(m_dialog, w); }),
              GetParam().result);
}

// Exit has a result of its own, -1, while Escape and the close box both count as cancelling.
INSTANTIATE_TEST_SUITE_P(
    Ways, MainDialogEnd,
    testing::Values(EndCase{"Exit", [](CDialog& d, QWidget*) { Click(d, kExit); }, -1},
                    EndCase{"Escape",
                            [](CDialog&, QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); },
                            IDCANCEL},
                    EndCase{"CloseBox", [](CDialog&, QWidget* w) { w->close(); }, IDCANCEL}));

// InitInstance returns only after the dialog has ended, so a timer started beforehand is what
// reaches the dialog while it is open.
TEST_F(MainDialogTest, TheApplicationRunsTheMainDialogAsMainWindowAndThenEnds) {
    InFolder here(m_work.Path());
    COrvantaApp app;
    bool dialogWasMain = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* window = ActiveDialogWindow();
        // Early ticks may find no dialog or a hidden one; the timer then simply tries again.
        if (!window || !window->isVisible()) return;
        // Stopped before the click, so that no later tick presses Exit a second time.
        timer.stop();
        // Looked up while the dialog is still open, since the main window is expected to be gone
        // after the run.
        dialogWasMain = AfxGetMainWnd() && AfxGetMainWnd()->GetSafeHwnd() == window;
        for (QPushButton* button : window->findChildren<QPushButton*>())
            if (button->text() == "Exit") QTest::mouseClick(button, Qt::LeftButton);
    });
    timer.start(10);
    // In MFC a false result means that no message loop is to follow: the program is over once its
    // dialog closes.
    EXPECT_FALSE(app.InitInstance());
    EXPECT_TRUE(dialogWasMain);
    EXPECT_EQ(AfxGetMainWnd(), nullptr) << "no main window left once the program ends";
}

// --- minimised painting --------------------------------------------------------------------------

TEST_F(MainDialogTest, MinimisedPaintsTheIconCentredInTheClientArea) {
    InFolder here(m_work.Path());
    RunScripted(m_dialog, [&](QWidget* window) {
        window->setWindowState(Qt::WindowMinimized);
        ASSERT_TRUE(m_dialog.IsIconic());
        const QSize client = window->size();
        QImage painted(client, QImage::Format_RGB32);
        // Black differs from the button face colour, so the corner pixel checked below shows
        // whether the background was erased.
        painted.fill(Qt::black);
        {
            // The painter lives in a block of its own so that it has finished before the image is
            // read.
            QPainter painter(&painted);
            CDC dc(&painter);
            m_dialog.OnPaint(dc);
        }
        QImage icon(32, 32, QImage::Format_RGB32);
        // The expected picture gets the same background, because transparent parts of the icon let
        // it show through.
        icon.fill(ToQColor(GetSysColor(COLOR_BTNFACE)));
        {
            QPainter painter(&icon);
            painter.drawPixmap(0, 0, m_dialog.m_hIcon.pixmap(32, 32));
        }
        // Adding 1 rounds an odd gap up: a client width of 100 gives (100 - 32 + 1) / 2 = 34, and
        // 101 gives 35.
        const QPoint at((client.width() - 32 + 1) / 2, (client.height() - 32 + 1) / 2);
        EXPECT_EQ(painted.copy(QRect(at, QSize(32, 32))), icon);
        EXPECT_EQ(painted.pixel(0, 0), ToQColor(GetSysColor(COLOR_BTNFACE)).rgb()) << "erased";
        // Equal cache keys mean the very same icon, not just one that looks alike.
        EXPECT_TRUE(m_dialog.OnQueryDragIcon().cacheKey() == m_dialog.m_hIcon.cacheKey());
    });
}

}  // namespace
