/*
 * Runs the image window handler against real OpenCV windows and checks their size, reopening,
 * destruction, mouse positions and placement. Tests show images through the global hooks or call
 * the handler directly, then wait until a Qt window of the given name has the expected size. Qt
 * does part of the work in its event loop, so events are processed between destroying a window and
 * checking that it is gone. The fixture cleans up by window name, so a test that uses a new name
 * must add it to the list in TearDown.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QGraphicsView>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "OpenCvWindowFinder.h"
#include "platform/Dialog.h"
#include "platform/OpenCvImageWindows.h"

namespace {

// QSize takes the width first, while cv::Mat is built with its rows first.
QSize QtSize(const cv::Mat& image) { return QSize(image.cols, image.rows); }

// Installs a fresh handler and destroys what a test left open, so that every test starts
// without OpenCV windows, as the program does.
class OpenCvWindows : public testing::Test {
protected:
    void SetUp() override { m_previous = SetImageWindowHandler(&m_windows); }
    void TearDown() override {
        // Names without a window are ignored, so the whole list can be destroyed whatever the test
        // opened.
        for (const char* name : {"first", "second", "Image"}) m_windows.Destroy(name);
        QApplication::processEvents();
        SetImageWindowHandler(m_previous);
    }

    OpenCvImageWindows m_windows;
    ImageWindowHandler* m_previous = nullptr;
};

struct SizeCase {
    const char* name;
    cv::Mat image;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only the parameter; TestWithParam would bring in testing::Test a second
// time beside the fixture.
class OpenCvWindowSize : public OpenCvWindows, public testing::WithParamInterface<SizeCase> {};

TEST_P(OpenCvWindowSize, WindowAndViewAreExactlyTheImage) {
    const cv::Mat& image = GetParam().image;

    ShowImageWindow("first", image);

    QWidget* window = WaitForOpenCvWindow("first", QtSize(image));
    ASSERT_TRUE(window) << "no window of " << image.cols << " x " << image.rows;
    // A viewport of the image's size means one screen position per image pixel, with no scaling
    // and no room lost to borders.
    EXPECT_EQ(window->findChild<QGraphicsView*>()->viewport()->size(), QtSize(image));
}

INSTANTIATE_TEST_SUITE_P(
    Images, OpenCvWindowSize,
    testing::Values(SizeCase{"Colour320x240", cv::Mat(240, 320, CV_8UC3, cv::Scalar(0, 0, 255))},
                    SizeCase{"Canvas700x460",
                             cv::Mat(460, 700, CV_8UC3, cv::Scalar(128, 128, 128))},
                    SizeCase{"GreyStrip600x100", cv::Mat(100, 600, CV_8UC1, cv::Scalar(70))}),
    [](const testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

TEST_F(OpenCvWindows, ShowingAgainTakesTheNewImageSize) {
    ShowImageWindow("first", cv::Mat(240, 320, CV_8UC3, cv::Scalar::all(0)));
    ASSERT_TRUE(WaitForOpenCvWindow("first", {320, 240}));

    // The second image is wider, lower and grey instead of colour. A window that kept its old 320
    // x 240 would make the wait below time out.
    ShowImageWindow("first", cv::Mat(100, 600, CV_8UC1, cv::Scalar::all(0)));

    EXPECT_TRUE(WaitForOpenCvWindow("first", {600, 100}));
}

TEST_F(OpenCvWindows, NamesWithoutWindowAreIgnored) {
    // OpenCV itself fails all of these while it has no window at all.
    EXPECT_NO_THROW(m_windows.Destroy("first"));
    EXPECT_NO_THROW(m_windows.SetMouseCallback("first", nullptr, nullptr));

    ShowImageWindow("first", cv::Mat(240, 320, CV_8UC3, cv::Scalar::all(0)));
    ASSERT_TRUE(WaitForOpenCvWindow("first", {320, 240}));
    EXPECT_NO_THROW(m_windows.Destroy("second"));
    EXPECT_NO_THROW(m_windows.SetMouseCallback("second", nullptr, nullptr));
    EXPECT_TRUE(OpenCvWindowExists("first"));

    m_windows.Destroy("first");
    QApplication::processEvents();
    EXPECT_FALSE(OpenCvWindowExists("first"));
    EXPECT_NO_THROW(m_windows.Destroy("first"));
    EXPECT_NO_THROW(m_windows.Destroy("second"));
}

TEST_F(OpenCvWindows, WindowClosedByHandIsShownAgain) {
    ShowImageWindow("first", cv::Mat(240, 320, CV_8UC3, cv::Scalar::all(0)));
    QWidget* window = WaitForOpenCvWindow("first", {320, 240});
    ASSERT_TRUE(window);

    window->close();
    QApplication::processEvents();
    // The pointer is used after the close, so this relies on closing only hiding the window, not
    // deleting it.
    ASSERT_FALSE(window->isVisible());
    // The new size tells a fresh display from the window as it was before the close.
    ShowImageWindow("first", cv::Mat(150, 200, CV_8UC3, cv::Scalar::all(255)));

    EXPECT_TRUE(WaitForOpenCvWindow("first", {200, 150}));
}

TEST_F(OpenCvWindows, ClosingByHandThenDestroyingEverythingLeavesNoWindow) {
    ShowImageWindow("first", cv::Mat(240, 320, CV_8UC3, cv::Scalar::all(0)));
    ShowImageWindow("second", cv::Mat(240, 320, CV_8UC3, cv::Scalar::all(0)));
    QWidget* first = WaitForOpenCvWindow("first", {320, 240});
    ASSERT_TRUE(first);
    // The window is now hidden but may still exist. OpenCvWindowExists also counts hidden windows,
    // so the checks below demand that Destroy really removes it.
    first->close();

    m_windows.Destroy("first");
    m_windows.Destroy("second");
    QApplication::processEvents();

    EXPECT_FALSE(OpenCvWindowExists("first"));
    EXPECT_FALSE(OpenCvWindowExists("second"));
    EXPECT_NO_THROW(m_windows.Destroy("first"));
    // A new window after all were gone.
    ShowImageWindow("second", cv::Mat(100, 200, CV_8UC3, cv::Scalar::all(0)));
    EXPECT_TRUE(WaitForOpenCvWindow("second", {200, 100}));
}

// Global because the mouse callback is a plain function and cannot capture; the test clears it
// before use.
std::vector<QPoint> g_clicks;

void RecordLeftButtonDown(int event, int x, int y, int, void*) {
    // Event 1 is OpenCV's left button press. Moves and releases are skipped, so one click adds one
    // entry.
    if (event == 1) g_clicks.emplace_back(x, y);
}

TEST_F(OpenCvWindows, MousePositionsAreImagePixels) {
    g_clicks.clear();
    ShowImageWindow("first", cv::Mat(240, 320, CV_8UC3, cv::Scalar::all(0)));
    QWidget* window = WaitForOpenCvWindow("first", {320, 240});
    ASSERT_TRUE(window);
    // Set only after the window exists, because a callback for a name without a window is ignored.
    SetImageWindowMouseCallback("first", RecordLeftButtonDown, nullptr);

    ClickImagePixel(window, Qt::LeftButton, {21, 21});
    // The last pixel of a 320 x 240 image, where a scaling or offset error would show most.
    ClickImagePixel(window, Qt::LeftButton, {319, 239});

    EXPECT_EQ(g_clicks, (std::vector<QPoint>{{21, 21}, {319, 239}}));
}

// Works without the fixture because the installation itself replaces the global handler. The
// window must therefore be destroyed through the hooks before the handler is reset.
TEST(InstallOpenCvImageWindows, RoutesTheHooksToOpenCvWindows) {
    InstallOpenCvImageWindows();
    ShowImageWindow("installed", cv::Mat(100, 200, CV_8UC3, cv::Scalar::all(0)));
    EXPECT_TRUE(WaitForOpenCvWindow("installed", {200, 100}));

    DestroyImageWindow("installed");
    QApplication::processEvents();
    SetImageWindowHandler(nullptr);

    EXPECT_FALSE(OpenCvWindowExists("installed"));
}

TEST_F(OpenCvWindows, OpenBesideTheRunningDialogAndCloseOnEscape) {
    // Window-modal over an owner, as the program's dialogs run: image windows stay usable.
    QWidget owner;
    owner.setGeometry(0, 0, 100, 100);
    owner.show();
    QDialog dialog(&owner);
    dialog.setGeometry(40, 40, 200, 150);
    // These stay empty unless both windows appear. The check for an empty first rectangle is
    // needed because an empty rectangle intersects nothing, and the overlap checks would then pass
    // without testing anything.
    QRect first, second, screen;
    bool hiddenByEscape = false;
    // Runs inside the dialog's event loop. It only collects results, and the checks follow after
    // the loop, so that a failure cannot skip the reject that ends the dialog.
    QTimer::singleShot(0, [&] {
        screen = dialog.screen()->availableGeometry();
        ShowImageWindow("first", cv::Mat(120, 160, CV_8UC3, cv::Scalar::all(0)));
        ShowImageWindow("second", cv::Mat(120, 160, CV_8UC3, cv::Scalar::all(0)));
        QWidget* a = WaitForOpenCvWindow("first", {160, 120});
        QWidget* b = WaitForOpenCvWindow("second", {160, 120});
        if (a && b) {
            // The frame geometry includes the title bar and borders, so overlapping decorations
            // count too.
            first = a->frameGeometry();
            second = b->frameGeometry();
            // The operator's click into the window makes it the active one.
            QApplication::setActiveWindow(a);
            QTest::keyClick(a, Qt::Key_Escape);
            // Escape must hide the window that got the key and leave the other one open.
            hiddenByEscape = !a->isVisible() && b->isVisible();
        }
        dialog.reject();
    });
    RunQtDialog(dialog);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_FALSE(first.intersects(dialog.frameGeometry()));
    EXPECT_FALSE(second.intersects(dialog.frameGeometry()));
    EXPECT_FALSE(first.intersects(second));
    EXPECT_TRUE(screen.contains(first) && screen.contains(second));
    EXPECT_TRUE(hiddenByEscape);
}

}  // namespace
