// The real program on a real X display (Xvfb): real windows, real Qt message boxes and OpenCV
// image windows, clicks delivered through the window system. Only the file chooser is answered
// by the test, through the file-dialog handler, and the camera is a video made by the test
// (ORVANTA_CAPTURE_SOURCE). With ORVANTA_SCREENSHOTS set to a folder it also
// saves the screenshots that the README shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <opencv2/imgcodecs.hpp>

#include "app/Orvanta.h"
#include "common/DialogScript.h"
#include "common/Enrolment.h"
#include "common/PhotoSet.h"
#include "common/TempDir.h"
#include "common/TestVideo.h"
#include "face/FileLocations.h"
#include "platform/DialogWindow.h"
#include "ui/CaptureWindow.h"
#include "ui/Recognize.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTrain = 1000, kRecognize = 1001, kExit = 1002;
constexpr int kBrowse[6] = {1000, 1001, 1002, 1013, 1014, 1015};
constexpr int kLoad = 1016, kTrainZoneTrain = 1017, kSave = 1027, kName = 1020;
constexpr int kGo = 1, kImagePath = 1020;

QWidget* Control(QWidget* dialogWindow, int id) {
    auto* window = qobject_cast<DialogWindow*>(dialogWindow);
    return window ? window->Control(id) : nullptr;
}

// A left click in the middle of the widget, through the window system as the operator's comes.
void RealClick(QWidget* widget) {
    ASSERT_TRUE(widget);
    QWidget* window = widget->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      widget->mapTo(window, widget->rect().center()));
}

void RealClick(QWidget* dialogWindow, int id) { RealClick(Control(dialogWindow, id)); }

QWidget* OpenCvWindow(const QString& name) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->inherits("CvWindow") && widget->objectName() == name && widget->isVisible())
            return widget;
    return nullptr;
}

// Places a top-level window; there is no window manager to do it.
void Place(QWidget* window, int x, int y) {
    if (!window) return;
    window->move(x, y);
    QTest::qWait(50);
}

// Saves the part of the screen that the windows cover, with a margin, when screenshots are asked
// for.
void Screenshot(const char* file, const std::vector<QWidget*>& windows) {
    const char* folder = std::getenv("ORVANTA_SCREENSHOTS");
    if (!folder || !*folder) return;
    QRect area;
    for (QWidget* window : windows)
        if (window) area |= window->frameGeometry();
    QTest::qWait(200);  // every window has painted
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(
        0, area.x() - 10, area.y() - 10, area.width() + 20, area.height() + 20);
    EXPECT_TRUE(shot.save(QString::fromStdString((fs::path(folder) / file).string()), "PNG"))
        << file;
}

// The application as it ships, with the file chooser answered by the test and every message
// box read and acknowledged with a click on its OK button.
class DrivenApp : public COrvantaApp {
public:
    std::function<void()> script;
    std::vector<std::string> messages;
    // Called with each box before it is acknowledged.
    std::function<void(QMessageBox*)> onMessage;
    std::deque<std::string> files;

    bool InitInstance() override {
        SetFileOpenHandler([this](unsigned) {
            std::string next = files.empty() ? std::string() : files.front();
            if (!files.empty()) files.pop_front();
            return next;
        });
        QTimer boxes;
        QObject::connect(&boxes, &QTimer::timeout, [this] { AcknowledgeBoxes(); });
        boxes.start(20);
        QTimer::singleShot(0, [this] {
            if (QWidget* main = ActiveDialogWindow(); main && QTest::qWaitForWindowExposed(main))
                script();
        });
        return COrvantaApp::InitInstance();
    }

private:
    void AcknowledgeBoxes() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible() || box->property("seen").toBool()) continue;
            box->setProperty("seen", true);
            if (!QTest::qWaitForWindowExposed(box)) continue;
            messages.push_back(box->text().toStdString());
            if (onMessage) onMessage(box);
            RealClick(box->button(QMessageBox::Ok));
        }
    }
};

class EndToEnd : public testing::Test {
protected:
    void SetUp() override {
        const std::vector<std::string> photos = PersonPhotos(m_photos.Path());
        m_grace = WritePhotoSet(photos[0], m_photos.Path(), "grace");
        m_eileen = WritePhotoSet(photos[2], m_photos.Path(), "eileen");
        CopyCascadeInto(m_work.Path());
        fs::current_path(m_work.Path());
    }
    void TearDown() override { fs::current_path(m_previousFolder); }

    // Enrols the person through the Training Zone; with screenshot, the zone after Load with the
    // "Image" window beside it.
    void Enrol(QWidget* main, const PhotoSet& set, const std::string& name, bool screenshot) {
        const bool shown = RunNested(
            [&] { RealClick(main, kTrain); },
            [&](QWidget* zone) {
                Place(zone, 20, 20);
                for (int i = 0; i < 6; ++i) {
                    m_app.files.push_back(set.training[i]);
                    RealClick(zone, kBrowse[i]);
                }
                RealClick(zone, kLoad);
                QWidget* pictures = nullptr;
                EXPECT_TRUE(QTest::qWaitFor([&] { return (pictures = OpenCvWindow("Image")); }));
                Place(pictures, zone->frameGeometry().right() + 20, 20);
                if (screenshot) Screenshot("training-zone.png", {zone, pictures});
                RealClick(zone, kTrainZoneTrain);
                QWidget* box = Control(zone, kName);
                RealClick(box);
                QTest::keyClicks(box, QString::fromStdString(name));
                RealClick(zone, kSave);
                QTest::keyClick(zone->windowHandle(), Qt::Key_Escape);
                EXPECT_TRUE(QTest::qWaitFor([&] { return !zone->isVisible(); }));
            });
        EXPECT_TRUE(shown) << "Training Zone for " << name;
        EXPECT_FALSE(OpenCvWindow("Image")) << "the zone closes its windows";
    }

    // Recognises the photo through the Recognize dialog; the report's name line.
    std::string Recognise(QWidget* main, const std::string& photo, bool screenshot) {
        const std::size_t before = m_app.messages.size();
        QWidget* dialog = nullptr;
        m_app.onMessage = [&](QMessageBox* box) {
            if (!screenshot || !dialog) return;
            QWidget* picture = OpenCvWindow("Image");
            QWidget* match = OpenCvWindow("Image Match");
            Place(box, 20, dialog->frameGeometry().bottom() + 20);
            Place(picture,
                  std::max(dialog->frameGeometry().right(), box->frameGeometry().right()) + 20, 20);
            if (picture && match) Place(match, picture->frameGeometry().right() + 20, 20);
            Screenshot("recognize.png", {dialog, box, picture, match});
        };
        const bool shown = RunNested([&] { RealClick(main, kRecognize); },
                                     [&](QWidget* window) {
                                         dialog = window;
                                         Place(window, 20, 20);
                                         QWidget* path = Control(window, kImagePath);
                                         RealClick(path);
                                         QTest::keyClicks(path, QString::fromStdString(photo));
                                         RealClick(window, kGo);
                                         EXPECT_TRUE(window->isVisible()) << "Go keeps the dialog";
                                         QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
                                     });
        m_app.onMessage = nullptr;
        EXPECT_TRUE(shown) << "Recognize for " << photo;
        return NameReported(before);
    }

    // Recognises from a video of the person through "Recognize from camera..." in the Recognize
    // dialog's system menu; with screenshot, the capture window showing a frame. The report's
    // name line.
    std::string RecogniseFromVideo(QWidget* main, const PhotoSet& set, bool screenshot) {
        const std::string video = m_photos.File("visit.avi");
        WriteVideo(video, 30, 10, [&](int n) {
            const cv::Mat photo = cv::imread(set.training[n / 5]);
            return PhotoOnGround(photo, 440.0 / photo.rows, {100 + 4 * (n % 5), 20});
        });
        setenv("ORVANTA_CAPTURE_SOURCE", video.c_str(), 1);
        const std::size_t before = m_app.messages.size();
        bool captured = false;
        const bool shown = RunNested(
            [&] { RealClick(main, kRecognize); },
            [&](QWidget* dialog) {
                Place(dialog, 20, 20);
                captured = RunNested(
                    [&] {
                        emit static_cast<DialogWindow*>(dialog)->sysCommandRequested(
                            IDM_RECOGNIZE_CAMERA);
                    },
                    [&](QWidget* window) {
                        auto* capture = qobject_cast<CaptureWindow*>(window);
                        ASSERT_TRUE(capture);
                        Place(capture, dialog->frameGeometry().right() + 20, 20);
                        auto* action = capture->findChild<QPushButton*>(QStringLiteral("action"));
                        // Every frame of a video is searched: slow on two cores.
                        EXPECT_TRUE(QTest::qWaitFor(
                            [&] {
                                return capture->Shown().frame.number >= 10 && action->isEnabled();
                            },
                            30000));
                        if (screenshot) Screenshot("capture.png", {capture});
                        RealClick(action);
                        QTest::keyClick(capture->windowHandle(), Qt::Key_Escape);
                        EXPECT_TRUE(QTest::qWaitFor([&] { return !capture->isVisible(); }));
                    });
                QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
            });
        unsetenv("ORVANTA_CAPTURE_SOURCE");
        EXPECT_TRUE(shown && captured) << "Recognize from camera";
        return NameReported(before);
    }

    // The name line of the one report shown since `before` messages, or how many were shown.
    std::string NameReported(std::size_t before) const {
        if (m_app.messages.size() != before + 1)
            return "(" + std::to_string(m_app.messages.size() - before) + " messages)";
        const std::string& report = m_app.messages.back();
        const std::size_t at = report.find(" Name: ");
        return at == std::string::npos ? report
                                       : report.substr(at + 7, report.find(" \n", at) - at - 7);
    }

    fs::path m_previousFolder = fs::current_path();
    TempDir m_photos;
    TempDir m_work;
    PhotoSet m_grace;
    PhotoSet m_eileen;
    DrivenApp m_app;
};

TEST_F(EndToEnd, EnrolsTwoPersonsThroughTheDialogsAndRecognisesEach) {
    std::vector<std::string> names;
    m_app.script = [&] {
        QWidget* main = ActiveDialogWindow();
        Place(main, 20, 20);
        Screenshot("main-dialog.png", {main});

        Enrol(main, m_grace, "Grace Hopper", true);
        names.push_back(Recognise(main, m_grace.probe, false));
        Enrol(main, m_eileen, "Eileen Collins", false);
        names.push_back(Recognise(main, m_grace.probe, false));
        names.push_back(Recognise(main, m_eileen.probe, true));
        names.push_back(RecogniseFromVideo(main, m_grace, true));
        RealClick(main, kExit);
    };
    char name[] = "orvanta";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(RunApplication(m_app, 1, argv), 0);

    EXPECT_EQ(names, (std::vector<std::string>{"Grace Hopper", "Grace Hopper", "Eileen Collins",
                                               "Grace Hopper"}));
    const std::vector<std::string> expected{"Training Done.", "Training Data has been Saved."};
    ASSERT_GE(m_app.messages.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(m_app.messages.begin(), m_app.messages.begin() + 2),
              expected);
    EXPECT_TRUE(fs::exists(m_work.Path() / "images" / "2img.jpg"));
}

}  // namespace
