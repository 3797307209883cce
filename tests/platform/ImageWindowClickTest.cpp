/*
 * Drives the trainer's tiled "Image" window with simulated mouse clicks and checks that the
 * clicked picture opens in a window of its own. The fixture installs the window handler, fills the
 * global picture paths and images, and lets the trainer show them; a click then travels through
 * the window system to the trainer. The last test repeats this while a modal dialog and a message
 * box are open, using nested event loops.
 */
#include <functional>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "OpenCvWindowFinder.h"
#include "common/TempDir.h"
#include "face/FaceTrain.h"
#include "platform/Dialog.h"
#include "platform/MessageBox.h"
#include "platform/OpenCvImageWindows.h"
#include "platform/QtMessageBox.h"

namespace {

// Six pictures on disk and in the trainer's module state, tiled into a real "Image" window.
class ImageWindowClick : public testing::Test {
protected:
    void SetUp() override {
        // Installed before ShowPictures, so that the trainer's windows are made by m_windows.
        m_previous = SetImageWindowHandler(&m_windows);
        for (int k = 1; k <= CFaceTrain::kFaceCount; ++k) {
            g_picturePaths[k - 1] = m_dir.File("picture " + std::to_string(k) + ".jpg");
            // cv::Mat takes rows before columns, so this is the 800 x 600 picture the tests wait
            // for.
            g_pictures[k - 1] = cv::Mat(600, 800, CV_8UC3, cv::Scalar(30 * k, 100, 200));
            ASSERT_TRUE(cv::imwrite(g_picturePaths[k - 1], g_pictures[k - 1]));
        }
        m_trainer.ShowPictures();
        m_image = WaitForOpenCvWindow("Image", {700, 460});
        ASSERT_TRUE(m_image);
    }

    void TearDown() override {
        m_trainer.CloseWindows();
        QApplication::processEvents();
        g_picturePaths = {};
        g_pictures = {};
        // Restored last, since closing the windows still needs the handler, and m_windows dies
        // with the fixture.
        SetImageWindowHandler(m_previous);
    }

    TempDir m_dir;
    // Declared before m_trainer and so destroyed after it.
    OpenCvImageWindows m_windows;
    ImageWindowHandler* m_previous = nullptr;
    CFaceTrain m_trainer{ORVANTA_CASCADE};
    QWidget* m_image = nullptr;
};

TEST_F(ImageWindowClick, LeftClickOnTileOneOpensPictureOne) {
    ClickImagePixel(m_image, Qt::LeftButton, {100, 100});

    EXPECT_TRUE(WaitForOpenCvWindow(g_picturePaths[0], {800, 600}));
    EXPECT_FALSE(OpenCvWindowExists(g_picturePaths[1]));
}

TEST_F(ImageWindowClick, CloseWindowsRemovesTheClickedPictureToo) {
    // This pixel belongs to picture 6, which has index 5. The right button opens a picture just as
    // the left one does.
    ClickImagePixel(m_image, Qt::RightButton, {500, 300});
    ASSERT_TRUE(WaitForOpenCvWindow(g_picturePaths[5], {800, 600}));

    m_trainer.CloseWindows();
    QApplication::processEvents();

    EXPECT_FALSE(OpenCvWindowExists("Image"));
    EXPECT_FALSE(OpenCvWindowExists(g_picturePaths[5]));
}

// A dialog that runs a script once it is up, as a button handler of the running dialog would.
class ScriptedDialog : public CDialog {
public:
    ScriptedDialog(CWnd* parent, std::function<void(ScriptedDialog&)> script)
        : CDialog(kAboutBox, parent), m_script(std::move(script)) {}

protected:
    bool OnInitDialog() override {
        const bool focus = CDialog::OnInitDialog();
        // The zero timer holds the script back until an event loop runs, which is the dialog's own
        // loop once DoModal has started it.
        QTimer::singleShot(0, [this] { m_script(*this); });
        return focus;
    }

private:
    static constexpr unsigned kAboutBox = 100;
    std::function<void(ScriptedDialog&)> m_script;
};

QMessageBox* OpenMessageBox() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return box;
    return nullptr;
}

// The training dialog runs modally over the main dialog, and a trainer operation may be waiting
// for its message box: the "Image" window must still take clicks.
TEST_F(ImageWindowClick, ClickReachesTheHandlerUnderAModalDialogAndMessageBox) {
    QWidget mainWindow;
    mainWindow.show();
    CWnd mainWnd;
    mainWnd.Attach(&mainWindow);
    const MessageBoxHandler previous = SetMessageBoxHandler(ShowQtMessageBox);
    bool clickedUnderBox = false;

    ScriptedDialog trainingZone(&mainWnd, [&](ScriptedDialog& dialog) {
        // Queued before AfxMessageBox blocks, so it fires inside the message box's event loop.
        QTimer::singleShot(0, [&] {
            QMessageBox* box = OpenMessageBox();
            clickedUnderBox = box && QApplication::activeModalWidget() == box;
            ClickImagePixel(m_image, Qt::LeftButton, {300, 300});
            // Without this click AfxMessageBox would not return, and EndDialog below would not be
            // reached.
            if (box) box->button(QMessageBox::Ok)->click();
        });
        AfxMessageBox("Training Done.");
        dialog.EndDialog(IDOK);
    });
    const int result = trainingZone.DoModal();
    SetMessageBoxHandler(previous);

    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(clickedUnderBox);
    EXPECT_TRUE(WaitForOpenCvWindow(g_picturePaths[4], {800, 600}));
}

}  // namespace
