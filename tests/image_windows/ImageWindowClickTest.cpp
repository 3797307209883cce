/*
 * Opens the tiled picture window through the real OpenCV window handler and checks that mouse
 * clicks on it bring up the right full-size picture. The fixture fills the global picture arrays,
 * lets the trainer draw them and keeps the resulting Qt widget; the tests send clicks to that
 * widget and look for windows titled with the picture paths. The handler and the globals are
 * shared with the rest of the process, so teardown must put both back.
 */
#include <string>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include "OpenCvWindowFinder.h"
#include "common/TempDir.h"
#include "face/facetrain.h"
#include "platform/OpenCvImageWindows.h"

namespace {

// Six pictures on disk and in the trainer's module state, tiled into a real "Image" window.
class ImageWindowClick : public testing::Test {
protected:
    void SetUp() override {
        m_previous = SetImageWindowHandler(&m_windows);
        for (int k = 1; k <= CFaceTrain::kFaceCount; ++k) {
            g_picturePaths[k - 1] = m_dir.File("picture " + std::to_string(k) + ".jpg");
            // The first channel rises by 30 per picture, from 30 for the first to 180 for the
            // sixth, so no two tiles have the same colour.
            g_pictures[k - 1] = cv::Mat(600, 800, CV_8UC3, cv::Scalar(30 * k, 100, 200));
            ASSERT_TRUE(cv::imwrite(g_picturePaths[k - 1], g_pictures[k - 1]));
        }
        m_trainer.ShowPictures();
        m_image = WaitForOpenCvWindow("Image", {700, 460});
        ASSERT_TRUE(m_image);
    }

    void TearDown() override {
        // The windows go while this fixture's handler is still installed; the handler is a member
        // and must not stay registered after the fixture dies.
        m_trainer.CloseWindows();
        QApplication::processEvents();
        g_picturePaths = {};
        g_pictures = {};
        SetImageWindowHandler(m_previous);
    }

    TempDir m_dir;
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
    // The right button opens a picture as the left one does. Pixel {500, 300} falls in the third
    // column of the second row, index 1 * 3 + 2 = 5.
    ClickImagePixel(m_image, Qt::RightButton, {500, 300});
    ASSERT_TRUE(WaitForOpenCvWindow(g_picturePaths[5], {800, 600}));

    m_trainer.CloseWindows();
    QApplication::processEvents();

    EXPECT_FALSE(OpenCvWindowExists("Image"));
    EXPECT_FALSE(OpenCvWindowExists(g_picturePaths[5]));
}

// The training dialog is modal and a trainer operation may be showing a message box: the
// "Image" window must still take clicks.
TEST_F(ImageWindowClick, ClickReachesTheHandlerUnderAModalDialogAndMessageBox) {
    QWidget mainDialog;
    mainDialog.show();
    QDialog trainingZone(&mainDialog);
    trainingZone.setWindowModality(Qt::WindowModal);
    bool clickedUnderBox = false;

    // exec() blocks, so the work inside each dialog is queued beforehand with a zero timer and
    // runs once that dialog's own event loop turns. Both dialogs are closed from within these
    // callbacks; otherwise exec() would not return.
    QTimer::singleShot(0, &trainingZone, [&] {
        QMessageBox box(QMessageBox::Information, "Orvanta", "Training Done.", QMessageBox::Ok,
                        &trainingZone);
        box.setWindowModality(Qt::WindowModal);
        QTimer::singleShot(0, &box, [&] {
            // Recorded before the click, to prove that the box really was the active modal widget
            // when the click was sent.
            clickedUnderBox = QApplication::activeModalWidget() == &box;
            ClickImagePixel(m_image, Qt::LeftButton, {300, 300});
            box.done(QMessageBox::Ok);
        });
        box.exec();
        trainingZone.done(QDialog::Accepted);
    });
    trainingZone.exec();

    EXPECT_TRUE(clickedUnderBox);
    EXPECT_TRUE(WaitForOpenCvWindow(g_picturePaths[4], {800, 600}));
}

}  // namespace
