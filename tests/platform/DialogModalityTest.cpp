#include <gtest/gtest.h>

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
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<Widget*>(widget); found && found->isVisible()) return found;
    return nullptr;
}

// A click as the window system delivers it: through the modality checks, unlike the QWidget
// overloads of QTest, which reach even a blocked window.
void SystemClick(QWidget* widget) {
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
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_imageWindow));
    }

    QPushButton m_imageWindow;
    QSignalSpy m_imageClicks{&m_imageWindow, &QPushButton::clicked};
};

TEST_F(ImageWindowTest, ChildDialogBlocksItsOwnerAndMessageBoxItsDialogButNotImageWindows) {
    MessageBoxHandler previous = SetMessageBoxHandler(ShowQtMessageBox);
    CWinApp app;
    TestDialog mainDialog;
    app.m_pMainWnd = &mainDialog;
    TestDialog child;  // no parent: owned by the main window
    bool boxSeen = false;

    RunModal(mainDialog, [&](QWidget* mainWindow) {
        RunModal(child, [&](QWidget* childWindow) {
            EXPECT_EQ(childWindow->parentWidget(), mainWindow);
            EXPECT_EQ(childWindow->windowModality(), Qt::WindowModal);

            SystemClick(Control(mainDialog, 1021));
            EXPECT_TRUE(mainDialog.log.empty()) << "the owner is blocked";
            SystemClick(&m_imageWindow);
            EXPECT_EQ(m_imageClicks.count(), 1);
            SystemClick(Control(child, 1021));
            EXPECT_EQ(child.log, Log{"OnSkip"});

            QTimer::singleShot(0, [&] {
                QMessageBox* box = VisibleTopLevel<QMessageBox>();
                ASSERT_TRUE(box);
                boxSeen = true;
                EXPECT_EQ(box->parentWidget(), childWindow);
                EXPECT_EQ(box->windowModality(), Qt::WindowModal);
                EXPECT_EQ(box->text(), "Training Done.");
                EXPECT_EQ(box->buttons().size(), 1);
                SystemClick(Control(child, 1021));
                SystemClick(&m_imageWindow);
                box->button(QMessageBox::Ok)->click();
            });
            AfxMessageBox("Training Done.");
            EXPECT_TRUE(childWindow->isVisible()) << "the box returns to its dialog";
            EXPECT_EQ(child.log, Log{"OnSkip"}) << "the box blocks its dialog";
            EXPECT_EQ(m_imageClicks.count(), 2);
            QTest::keyClick(childWindow, Qt::Key_Escape);
        });
        EXPECT_TRUE(mainWindow->isEnabled());
        SystemClick(Control(mainDialog, 1021));
        EXPECT_EQ(mainDialog.log, Log{"OnSkip"}) << "the owner works again";
    });
    EXPECT_TRUE(boxSeen);
    SetMessageBoxHandler(std::move(previous));
}

// Counts the dialog windows that are ever shown while it lives.
class DialogShowCounter : public QObject {
public:
    DialogShowCounter() { qApp->installEventFilter(this); }
    ~DialogShowCounter() override { qApp->removeEventFilter(this); }
    int shown = 0;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Show && object->inherits("DialogWindow")) ++shown;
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
    DialogShowCounter counter;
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
    std::string result = "unset";
    RunModal(dialog, [&](QWidget* window) {
        QTimer::singleShot(0, [&] {
            QFileDialog* chooser = VisibleTopLevel<QFileDialog>();
            ASSERT_TRUE(chooser);
            EXPECT_EQ(chooser->parentWidget(), window);
            EXPECT_EQ(chooser->windowModality(), Qt::WindowModal);
            EXPECT_EQ(chooser->acceptMode(), QFileDialog::AcceptOpen);
            if (!GetParam().accept) return chooser->reject();
            auto* nameEdit = chooser->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_TRUE(nameEdit);
            nameEdit->setText(QString::fromStdString(chosen));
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

}  // namespace
