/*
 * Checks which windows a modal dialog, message box or file chooser blocks, and what the calls that
 * open them return. Such a call does not come back until its window is closed, so the code that
 * inspects and closes the window is queued with a zero timer beforehand and runs inside the call's
 * own event loop. Clicks that test blocking are sent to the native window, where modality applies.
 * The tests install the Qt handlers in global slots and put the previous ones back when they
 * finish.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "TestDialog.h"
#include "common/TempDir.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/QtFileDialog.h"
#include "platform/QtMessageBox.h"
#include "platform/WinApp.h"

namespace {

using Log = std::vector<std::string>;

template <class Widget>
Widget* VisibleTopLevel() {
    // The list also holds hidden windows, so visibility is checked as well as type. The first
    // match is returned, or null when there is none.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<Widget*>(widget); found && found->isVisible()) return found;
    return nullptr;
}

// A click as the window system delivers it: through the modality checks, unlike the QWidget
// overloads of QTest, which reach even a blocked window.
void SystemClick(QWidget* widget) {
    // The click is addressed to the top-level window's native handle, which exists once the window
    // has been shown, so the widget's centre is first translated into that window's coordinates.
    QWidget* window = widget->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      widget->mapTo(window, widget->rect().center()));
}

QWidget* Control(CDialog& dialog, int id) { return dialog.GetDlgItem(id)->GetSafeHwnd(); }

// Stands in for an OpenCV image window: a parentless top-level window of its own.
class ImageWindowTest : public testing::Test {
protected:
    void SetUp() override {
        m_imageWindow.setWindowTitle("Image");
        m_imageWindow.resize(200, 150);
        m_imageWindow.show();
        // Clicks go through the window system's path, so the window must really be on screen
        // before a test begins.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_imageWindow));
    }

    // A button without a parent is a window of its own, and its clicked signal tells whether a
    // click got through.
    QPushButton m_imageWindow;
    // Declared after the button, because the spy connects to it on construction.
    QSignalSpy m_imageClicks{&m_imageWindow, &QPushButton::clicked};
};

TEST_F(ImageWindowTest, ChildDialogBlocksItsOwnerAndMessageBoxItsDialogButNotImageWindows) {
    MessageBoxHandler previous = SetMessageBoxHandler(ShowQtMessageBox);
    CWinApp app;
    TestDialog mainDialog;
    // Gives the parentless child below a main window to be owned by.
    app.m_pMainWnd = &mainDialog;
    TestDialog child;  // no parent: owned by the main window
    bool boxSeen = false;

    RunModal(mainDialog, [&](QWidget* mainWindow) {
        RunModal(child, [&](QWidget* childWindow) {
            EXPECT_EQ(childWindow->parentWidget(), mainWindow);
            EXPECT_EQ(childWindow->windowModality(), Qt::WindowModal);

            // Control 1021 writes "OnSkip" to its dialog's log when clicked, so an empty log means
            // that the click was held back.
            SystemClick(Control(mainDialog, 1021));
            EXPECT_TRUE(mainDialog.log.empty()) << "the owner is blocked";
            SystemClick(&m_imageWindow);
            EXPECT_EQ(m_imageClicks.count(), 1);
            SystemClick(Control(child, 1021));
            EXPECT_EQ(child.log, Log{"OnSkip"});

            // Queued before AfxMessageBox, which returns only when the box is closed. Without this
            // the box would wait for an operator.
            QTimer::singleShot(0, [&] {
                QMessageBox* box = VisibleTopLevel<QMessageBox>();
                ASSERT_TRUE(box);
                // A failed ASSERT leaves just this lambda, and a timer that did not fire would
                // fail nothing. The flag lets the end of the test prove that the checks were
                // reached.
                boxSeen = true;
                EXPECT_EQ(box->parentWidget(), childWindow);
                EXPECT_EQ(box->windowModality(), Qt::WindowModal);
                EXPECT_EQ(box->text(), "Training Done.");
                EXPECT_EQ(box->buttons().size(), 1);
                // Both clicks happen while the box is open. The first must be lost, so the child's
                // log keeps its single entry; the second must arrive and raise the image count
                // from 1 to 2.
                SystemClick(Control(child, 1021));
                SystemClick(&m_imageWindow);
                // Closes the box, which lets AfxMessageBox return to the child dialog's code.
                box->button(QMessageBox::Ok)->click();
            });
            AfxMessageBox("Training Done.");
            EXPECT_TRUE(childWindow->isVisible()) << "the box returns to its dialog";
            EXPECT_EQ(child.log, Log{"OnSkip"}) << "the box blocks its dialog";
            EXPECT_EQ(m_imageClicks.count(), 2);
            // Ends the child's run so that the owner can be tried again.
            QTest::keyClick(childWindow, Qt::Key_Escape);
        });
        EXPECT_TRUE(mainWindow->isEnabled());
        SystemClick(Control(mainDialog, 1021));
        // One entry, not two: the click made while the child was open was dropped, not kept for
        // later.
        EXPECT_EQ(mainDialog.log, Log{"OnSkip"}) << "the owner works again";
    });
    EXPECT_TRUE(boxSeen);
    SetMessageBoxHandler(std::move(previous));
}

// Counts the dialog windows that are ever shown while it lives.
class DialogShowCounter : public QObject {
public:
    // A filter on the application object sees the events of the widgets, so a dialog need not
    // exist yet when counting starts.
    DialogShowCounter() { qApp->installEventFilter(this); }
    ~DialogShowCounter() override { qApp->removeEventFilter(this); }
    int shown = 0;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        // inherits compares class names, so the window's type need not be declared here. A message
        // box is not a DialogWindow and does not count.
        if (event->type() == QEvent::Show && object->inherits("DialogWindow")) ++shown;
        // False lets the event go on to its receiver; the counter just watches.
        return false;
    }
};

// The Recognize dialog's refusal: a message while initialising, then DestroyWindow.
TEST(DialogModality, DestroyWindowInOnInitDialogReturnsWithoutShowingTheDialog) {
    MessageBoxHandler previous = SetMessageBoxHandler(ShowQtMessageBox);
    TestDialog dialog;
    QWidget* boxParent = nullptr;
    QWidget* dialogWindow = nullptr;
    dialog.onInit = [&](TestDialog& self) {
        // Noted now because the window is gone after DestroyWindow. Later the two pointers are
        // compared as addresses and not followed.
        dialogWindow = self.GetSafeHwnd();
        QTimer::singleShot(0, [&] {
            QMessageBox* box = VisibleTopLevel<QMessageBox>();
            ASSERT_TRUE(box);
            boxParent = box->parentWidget();
            box->button(QMessageBox::Ok)->click();
        });
        AfxMessageBox("No Database Exist to Match the Image");
        self.DestroyWindow();
    };
    // Installed before DoModal, so that even a brief appearance of the dialog would be counted.
    DialogShowCounter counter;
    // The result is -1 and the log stays empty: the run ends through neither OnOK nor OnCancel.
    EXPECT_EQ(dialog.DoModal(), -1);
    EXPECT_EQ(counter.shown, 0);
    EXPECT_EQ(boxParent, dialogWindow);
    EXPECT_TRUE(dialog.log.empty());
    SetMessageBoxHandler(std::move(previous));
}

struct FileChoiceCase {
    const char* name;
    bool accept;
};

void PrintTo(const FileChoiceCase& param, std::ostream* os) { *os << param.name; }

class QtFileDialogChoice : public testing::TestWithParam<FileChoiceCase> {};

TEST_P(QtFileDialogChoice, ReturnsTheFullPathOrEmptyTextOverTheRunningDialog) {
    FileOpenHandler previous = SetFileOpenHandler(BrowseWithQtFileDialog);
    TempDir folder;
    const std::string chosen = folder.File("face one.jpg");
    TestDialog dialog;
    // Differs from both expected results, so the cancelled case proves that an empty text was
    // really returned.
    std::string result = "unset";
    RunModal(dialog, [&](QWidget* window) {
        QTimer::singleShot(0, [&] {
            QFileDialog* chooser = VisibleTopLevel<QFileDialog>();
            ASSERT_TRUE(chooser);
            EXPECT_EQ(chooser->parentWidget(), window);
            EXPECT_EQ(chooser->windowModality(), Qt::WindowModal);
            EXPECT_EQ(chooser->acceptMode(), QFileDialog::AcceptOpen);
            if (!GetParam().accept) return chooser->reject();
            // This is the object name of the name box in Qt's own file dialog; a native dialog
            // would have no such child.
            auto* nameEdit = chooser->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_TRUE(nameEdit);
            nameEdit->setText(QString::fromStdString(chosen));
            // accept is virtual, so the call through the base class still runs QFileDialog's
            // version, which takes up the typed name.
            static_cast<QDialog*>(chooser)->accept();  // QFileDialog's own is protected
        });
        result = BrowseForOpenFile(OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
    });
    EXPECT_EQ(result, GetParam().accept ? chosen : std::string());
    SetFileOpenHandler(std::move(previous));
}

INSTANTIATE_TEST_SUITE_P(Choices, QtFileDialogChoice,
                         testing::Values(FileChoiceCase{"Confirmed", true},
                                         FileChoiceCase{"Cancelled", false}),
                         [](const testing::TestParamInfo<FileChoiceCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(QtFileDialog, ListsPhotosOrAllFilesStartsInPicturesThenWhereTheLastPhotoCameFrom) {
    FileOpenHandler previous = SetFileOpenHandler(BrowseWithQtFileDialog);
    // The Pictures folder as the user's XDG settings name it.
    TempDir config, pictures, elsewhere;
    // The temporary stream is closed at the end of the statement, so the settings are complete
    // before a chooser looks for the Pictures folder.
    std::ofstream(config.File("user-dirs.dirs"))
        << "XDG_PICTURES_DIR=\"" << pictures.Path().string() << "\"\n";
    const QByteArray previousConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.Path().string()));
    // The files have to exist, because the second choice runs in ExistingFiles mode, which accepts
    // no other names.
    for (const char* name : {"a.jpg", "b.png"}) std::ofstream(elsewhere.File(name)) << "x";

    struct Seen {
        QStringList filters;
        QString folder;
        QFileDialog::FileMode mode;
    };
    std::vector<Seen> seen;
    std::vector<std::string> results;
    const auto choose = [&](const QStringList& names, unsigned flags) {
        TestDialog dialog;
        RunModal(dialog, [&](QWidget*) {
            QTimer::singleShot(0, [&] {
                QFileDialog* chooser = VisibleTopLevel<QFileDialog>();
                ASSERT_TRUE(chooser);
                // Recorded before a name is entered and accepted, so that it shows the state in
                // which the chooser opened.
                seen.push_back({chooser->nameFilters(), chooser->directory().absolutePath(),
                                chooser->fileMode()});
                // Several names must each be quoted: a.jpg and b.png become "a.jpg" "b.png". A
                // single name goes in as it is.
                chooser->findChild<QLineEdit*>("fileNameEdit")
                    ->setText(names.size() == 1 ? names[0] : "\"" + names.join("\" \"") + "\"");
                static_cast<QDialog*>(chooser)->accept();
            });
            results.push_back(BrowseForOpenFile(flags));
        });
    };
    const QString a = QString::fromStdString(elsewhere.File("a.jpg"));
    const QString b = QString::fromStdString(elsewhere.File("b.png"));
    // The full path leads away from Pictures and makes elsewhere the folder of the last
    // photograph.
    choose({a}, OFN_HIDEREADONLY);
    // The bare names can be resolved only if the chooser now opens in elsewhere, so this choice
    // also depends on the one before.
    choose({"a.jpg", "b.png"}, OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT);
    // Environment and handler are restored ahead of the assertions, because a failing ASSERT would
    // leave the test at once.
    qputenv("XDG_CONFIG_HOME", previousConfig);
    SetFileOpenHandler(std::move(previous));

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].filters.size(), 2);
    EXPECT_TRUE(seen[0].filters[0].startsWith("Photos (*.jpg *.jpeg "))
        << seen[0].filters[0].toStdString();
    EXPECT_TRUE(seen[0].filters[0].contains("*.png"));
    EXPECT_EQ(seen[0].filters[1], "All files (*)");
    EXPECT_EQ(seen[0].folder.toStdString(), pictures.Path().string());
    EXPECT_EQ(seen[0].mode, QFileDialog::AnyFile);
    EXPECT_EQ(seen[1].folder.toStdString(), elsewhere.Path().string());
    EXPECT_EQ(seen[1].mode, QFileDialog::ExistingFiles);
    EXPECT_EQ(results[0], a.toStdString());
    // Several paths come back in one string with a zero character between them, so the comparison
    // must use std::string and not C strings.
    EXPECT_EQ(results[1], a.toStdString() + '\0' + b.toStdString());
}

}  // namespace
