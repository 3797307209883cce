// The capture window opened from the Training Zone's and Recognize's system menus, reading
// videos made from the test photos through ORVANTA_CAPTURE_SOURCE instead of a camera.
#include "ui/CaptureWindow.h"

#include <gtest/gtest.h>


#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <opencv2/imgcodecs.hpp>

#include "common/DialogScript.h"
#include "common/Enrolment.h"
#include "common/MessageRecorder.h"
#include "common/PhotoSet.h"
#include "common/RecordingImageWindows.h"
#include "common/StallingVideo.h"
#include "common/TempDir.h"
#include "common/TestVideo.h"
#include "face/FileLocations.h"
#include "platform/DialogWindow.h"
#include "ui/Recognize.h"
#include "ui/TrainZone.h"

namespace {

namespace fs = std::filesystem;
using Messages = std::vector<std::string>;

// Control ids of the six Picture fields, in the order in which takes fill them: take n goes to
// kPathBox[n].
constexpr int kPathBox[6] = {1007, 1008, 1009, 1010, 1011, 1012};
constexpr int kLoad = 1016, kTrain = 1017, kSave = 1027, kName = 1020;
// Read when a capture window is opened, so a test must set it before choosing the menu entry.
constexpr const char* kSourceVariable = "ORVANTA_CAPTURE_SOURCE";
// How long a test waits for the window to reach a frame, in milliseconds: every frame of a video
// is searched, which takes long on two cores under a sanitizer.
constexpr int kFramesWait = 30000;

// The recorded message is compared whole, so every space and line break counts.
std::string Report(const std::string& name) {
    return " Face Found\n\n Name: " + name +
           " \n\n Address: address \n\n Occupation: occupation \n\n Extra Information: info \n\n";
}

// Chooses the system-menu entry of the running dialog, whose window is given, and runs the
// script on the capture window it opens; false when none opened.
bool WithCaptureWindow(QWidget* dialogWindow, unsigned command,
                       const std::function<void(CaptureWindow&)>& script) {
    // The first function raises the menu entry as the dialog window's own signal; the second
    // receives the window that opens as a result. The static_cast is unchecked, so dialogWindow
    // must really be a DialogWindow.
    return RunNested(
        [&] { emit static_cast<DialogWindow*>(dialogWindow)->sysCommandRequested(command); },
        [&](QWidget* window) {
            // Gives null for any other kind of window. The assertion then leaves this lambda
            // before the script can use the null pointer.
            auto* capture = qobject_cast<CaptureWindow*>(window);
            ASSERT_TRUE(capture) << "not the capture window";
            script(*capture);
        });
}

// Found by object name and not by caption, so the same lookup serves the take button of the
// Training Zone and the recognise button. The result is null if no child has that name.
QPushButton* ActionOf(CaptureWindow& window) {
    return window.findChild<QPushButton*>(QStringLiteral("action"));
}

bool MenuHas(CDialog& dialog, unsigned command, const std::string& text) {
    // The first item with the id decides; a missing item and one with another text both give
    // false.
    for (const CMenu::Item& item : dialog.GetSystemMenu()->Items())
        if (item.id == command) return item.text == text;
    return false;
}

// The videos written once for the suite, and a gallery of Grace (id 1) and Eileen (id 2) for
// the tests that recognise.
class CaptureWindowTest : public testing::Test {
public:
    static std::string Video(const std::string& name) { return s_data->File(name + ".avi"); }

protected:
    // Suites derived from this fixture run this again for themselves, so each gets a new folder
    // with its own videos and, when first asked for, its own gallery. The folder has to be made
    // first, because Video and the photo helpers write into it.
    static void SetUpTestSuite() {
        s_data = new TempDir;
        s_photos = PersonPhotos(s_data->Path());
        const PhotoSet grace = WritePhotoSet(s_photos[0], s_data->Path(), "grace");
        // Grace as the six photos of her set show her, each for half a second: a person who turns
        // and moves between takes, as one does before a camera.
        WriteVideo(Video("person"), 30, 10, [&](int n) {
            // Thirty frames over six photos makes five frames each: frame 12 shows photo 12 / 5 =
            // 2.
            const cv::Mat photo = cv::imread(grace.training[n / 5]);
            // Scales the photo to 440 rows, so one of 880 rows is halved; 440.0 keeps the division
            // from being cut to a whole number. The offset grows by 4 within each photo: frame 12
            // has 12 % 5 = 2 and is placed at {108, 20}.
            return PhotoOnGround(photo, 440.0 / photo.rows, {100 + 4 * (n % 5), 20});
        });
        WriteVideo(Video("short"), 3, 10, [](int n) { return MovingPersonFrame(n, 3); });
        WriteVideo(Video("two"), 5, 10, TwoPersonsFrame);
        // Has the name of a video but holds plain text, for the case in which the source exists
        // and cannot be opened.
        std::ofstream(Video("notes")) << "not a video at all\n";
    }

    // A working folder with the gallery enrolled (once for the suite) copied in; its cascade.
    std::string GalleryCopy() {
        // Enrolled at the first call and only copied after that, so suites that never recognise do
        // not pay for it.
        const fs::path gallery = s_data->Path() / "gallery";
        if (!fs::exists(gallery)) {
            // Takes the messages of the enrolment. Tests compare m_messages as a whole, and a
            // "Training Done." from here would make them fail.
            MessageRecorder quiet;
            fs::create_directory(gallery);
            const std::string cascade = CopyCascadeInto(gallery);
            EXPECT_EQ(EnrolPerson(cascade, WritePhotoSet(s_photos[0], gallery, "grace"), "Grace"),
                      1);
            // Ids follow the order of enrolment, not the photo's index: s_photos[2] becomes person
            // 2 here.
            EXPECT_EQ(EnrolPerson(cascade, WritePhotoSet(s_photos[2], gallery, "eileen"), "Eileen"),
                      2);
        }
        // Copies the contents of the gallery into the existing work folder, with subfolders such
        // as images. It may be called once per test: a second copy would throw on the files
        // already there.
        fs::copy(gallery, m_work.Path(), fs::copy_options::recursive);
        return (m_work.Path() / kCascadeFileName).string();
    }

    static void TearDownTestSuite() { delete s_data; }

    // Cleared before each test as well as after, so a value from the surrounding environment
    // cannot replace the missing camera that some cases need.
    void SetUp() override { unsetenv(kSourceVariable); }
    void TearDown() override { unsetenv(kSourceVariable); }

    static void UseSource(const std::string& path) { setenv(kSourceVariable, path.c_str(), 1); }

    static inline TempDir* s_data = nullptr;
    static inline std::vector<std::string> s_photos;
    TempDir m_work;
    MessageRecorder m_messages;
    RecordingImageWindows m_windows;
};

// --- the Training Zone ---------------------------------------------------------------------------

TEST_F(CaptureWindowTest, SixTakesFillThePicturesUnderCapturesAndTheFormTrainsAndSaves) {
    UseSource(Video("person"));
    CTrainZone zone;
    // The cascade's folder is also the working folder: captures and images are expected beside it
    // below.
    zone.SetCascadePath(CopyCascadeInto(m_work.Path()));
    std::vector<CaptureFrame> taken;
    RunScripted(zone, [&](QWidget* window) {
        EXPECT_TRUE(MenuHas(zone, IDM_TAKE_PHOTOS, "Take photos from camera..."));
        const bool opened = WithCaptureWindow(window, IDM_TAKE_PHOTOS, [&](CaptureWindow& capture) {
            QPushButton* take = ActionOf(capture);
            // Frames spread over the video, each showing one face.
            for (int n = 0; n < 6; ++n) {
                // Waiting runs the event loop, which lets frames arrive. Take n waits for frame 5
                // * n or later, so take 3 starts at frame 15, where the fourth photo begins. The
                // button must be enabled too, as it is only for a frame with one face.
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] { return capture.Shown().frame.number >= 5 * n && take->isEnabled(); },
                    kFramesWait))
                    << "take " << n;
                // Kept before the click, to be compared with the saved file. No event loop may run
                // between the wait and the click, or a newer frame could be the one taken.
                taken.push_back(capture.Shown().frame);
                // The face is outlined in red on the screen only.
                const QImage shown = capture.findChild<QLabel*>(QStringLiteral("picture"))
                                         ->pixmap(Qt::ReturnByValue)
                                         .toImage();
                // The corner is in frame coordinates and is used directly on the pixmap, so this
                // also requires the picture to be shown unscaled. The outline passes through the
                // top left corner of the face.
                const cv::Point corner = capture.Shown().found.faces.at(0).tl();
                EXPECT_EQ(shown.pixelColor(corner.x, corner.y), QColor(Qt::red)) << "take " << n;
                EXPECT_EQ(EditOf(zone, kPathBox[n])->text(), "") << "filled before its take";
                QTest::mouseClick(take, Qt::LeftButton);
            }
            EXPECT_FALSE(capture.isVisible()) << "the sixth take closes the window";
        });
        ASSERT_TRUE(opened);
        // Fatal, because the loop below indexes all six frames.
        ASSERT_EQ(taken.size(), 6u);
        for (int n = 0; n < 6; ++n) {
            // The name is made of the video's stem and the frame number: frame 15 of person.avi
            // becomes captures/person-frame15.png.
            const fs::path expected = m_work.Path() / "captures" /
                                      ("person-frame" + std::to_string(taken[n].number) + ".png");
            EXPECT_EQ(EditOf(zone, kPathBox[n])->text().toStdString(), expected.string());
            const cv::Mat saved = cv::imread(expected.string());
            // An unreadable file gives an empty image and is caught here; cv::norm would throw on
            // images of different sizes.
            ASSERT_EQ(saved.size(), taken[n].image.size()) << expected;
            // NORM_INF is the largest difference of any pixel value. Zero is possible because PNG
            // loses nothing, and it shows that the red outline did not get into the file.
            EXPECT_EQ(cv::norm(saved, taken[n].image, cv::NORM_INF), 0) << "the frame as it came";
        }
        ASSERT_TRUE(ButtonOf(zone, kLoad)->isEnabled());
        // The form's own order: the pictures are loaded, then trained, then saved under the name
        // typed.
        Click(zone, kLoad);
        Click(zone, kTrain);
        QTest::keyClicks(EditOf(zone, kName), "Grace");
        Click(zone, kSave);
    });
    EXPECT_EQ(m_messages.Messages(), (Messages{"Training Done.", "Training Data has been Saved."}));
    EXPECT_TRUE(fs::is_regular_file(m_work.Path() / "images" / "1img.jpg"));
}

TEST_F(CaptureWindowTest, TakeFillsOnlyTheEmptyPicturesAndAFullFormOpensNothing) {
    UseSource(Video("person"));
    CTrainZone zone;
    zone.SetCascadePath(CopyCascadeInto(m_work.Path()));
    RunScripted(zone, [&](QWidget* window) {
        // Leaves only the third field empty. The typed path need not name a real file, since
        // nothing is loaded in this test.
        for (int n : {0, 1, 3, 4, 5}) QTest::keyClicks(EditOf(zone, kPathBox[n]), "/typed.jpg");
        EXPECT_TRUE(WithCaptureWindow(window, IDM_TAKE_PHOTOS, [&](CaptureWindow& capture) {
            QPushButton* take = ActionOf(capture);
            ASSERT_TRUE(QTest::qWaitFor([&] { return take->isEnabled(); }, kFramesWait));
            // One take is enough: it fills the last empty field, and the window closes as it does
            // after six takes on an empty form.
            QTest::mouseClick(take, Qt::LeftButton);
            EXPECT_FALSE(capture.isVisible()) << "the form is full";
        }));
        EXPECT_TRUE(EditOf(zone, kPathBox[2])
                        ->text()
                        .startsWith(QString::fromStdString(
                            (m_work.Path() / "captures" / "person-frame").string())));
        EXPECT_EQ(EditOf(zone, kPathBox[3])->text(), "/typed.jpg");
        EXPECT_TRUE(ButtonOf(zone, kLoad)->isEnabled());
        // With no field left empty the entry opens no window, and the single message checked below
        // comes from this attempt.
        EXPECT_FALSE(WithCaptureWindow(window, IDM_TAKE_PHOTOS, [](CaptureWindow&) {}));
    });
    EXPECT_EQ(m_messages.Messages(),
              (Messages{"The six pictures are chosen: empty a Picture field to take a photo for "
                        "it."}));
}

// --- Recognize -----------------------------------------------------------------------------------

TEST_F(CaptureWindowTest, RecognizeFromCameraNamesThePersonOfTheFrameShown) {
    UseSource(Video("person"));
    CRecognize dialog;
    // GalleryCopy returns the path of the cascade in the work folder, which leads the dialog to
    // the enrolled persons beside it.
    dialog.m_strCascadePath = GalleryCopy();
    RunScripted(dialog, [&](QWidget* window) {
        EXPECT_TRUE(MenuHas(dialog, IDM_RECOGNIZE_CAMERA, "Recognize from camera..."));
        EXPECT_TRUE(WithCaptureWindow(window, IDM_RECOGNIZE_CAMERA, [&](CaptureWindow& capture) {
            QPushButton* recognize = ActionOf(capture);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return capture.Shown().frame.number >= 10 && recognize->isEnabled(); },
                kFramesWait));
            // Read before the click, because the window stays open and may move on to another
            // frame.
            const cv::Size shown = capture.Shown().found.picture.size();
            QTest::mouseClick(recognize, Qt::LeftButton);
            EXPECT_TRUE(capture.isVisible()) << "Recognize keeps the window for another try";
            EXPECT_EQ(m_windows.Image("Image").size(), shown) << "the frame matched, outlined";
        }));
    });
    // Exactly one message: a second report, or one left from enrolling the gallery, would fail
    // here.
    EXPECT_EQ(m_messages.Messages(), Messages{Report("Grace")});
    EXPECT_TRUE(m_windows.IsOpen("Image Match"));
}

// --- sources that cannot be opened, end or stall -------------------------------------------------

enum class Entry { TakePhotos, RecognizeFromCamera };

struct OpenCase {
    const char* name;
    Entry entry;
    std::string source;  // the video named ("" for camera 0)
    // A function and not a text, because the cases are built when the tests are registered, before
    // the suite's folder and its path exist.
    std::function<std::string(const std::string& path)> message;
};

// Names the case in test listings.
void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class CaptureWindowOpenTest : public CaptureWindowTest,
                              public testing::WithParamInterface<OpenCase> {};

TEST_P(CaptureWindowOpenTest, EntryTellsWhyAndOpensNothing) {
    const OpenCase& c = GetParam();
    // With a real camera 0 the window would open, and the message expected here would never come.
    if (c.source.empty() && fs::exists("/dev/video0")) GTEST_SKIP() << "this machine has camera 0";
    const std::string path = c.source.empty() ? std::string() : Video(c.source);
    // For camera 0 the variable stays unset, as SetUp left it.
    if (!path.empty()) UseSource(path);
    const std::string cascade =
        c.entry == Entry::TakePhotos ? CopyCascadeInto(m_work.Path()) : GalleryCopy();
    CTrainZone zone;
    zone.SetCascadePath(cascade);
    CRecognize recognize;
    recognize.m_strCascadePath = cascade;
    // The cast gives both arms of the conditional the common base type; without it the two
    // unrelated dialog types would not compile here. Both dialogs are made, but only the chosen
    // one is run.
    CDialog& dialog = c.entry == Entry::TakePhotos ? static_cast<CDialog&>(zone) : recognize;
    const unsigned command = c.entry == Entry::TakePhotos ? IDM_TAKE_PHOTOS : IDM_RECOGNIZE_CAMERA;
    RunScripted(dialog, [&](QWidget* window) {
        EXPECT_FALSE(WithCaptureWindow(window, command, [](CaptureWindow&) {}));
    });
    EXPECT_EQ(m_messages.Messages(), Messages{c.message(path)});
    // The folder must not be made before the source has opened, so a refused entry leaves nothing
    // behind.
    EXPECT_FALSE(fs::exists(m_work.Path() / "captures"));
}

INSTANTIATE_TEST_SUITE_P(
    Sources, CaptureWindowOpenTest,
    testing::Values(OpenCase{"NoCameraForTakePhotos", Entry::TakePhotos, "",
                             [](const std::string&) { return "No camera was found."; }},
                    OpenCase{"NoCameraForRecognize", Entry::RecognizeFromCamera, "",
                             [](const std::string&) { return "No camera was found."; }},
                    OpenCase{"NotAVideo", Entry::TakePhotos, "notes",
                             [](const std::string& path) {
                                 return "Could not open the capture source: cannot open " + path +
                                        " as a video";
                             }}),
    [](const auto& info) { return std::string(info.param.name); });

struct StopCase {
    const char* name;
    std::string video;  // a video of the suite, or "stalling" for half the person video in a pipe
    bool takeEnabled;   // the last frame shows one face
    // Gets the path at run time, because the message quotes it in full.
    std::function<std::string(const std::string& path)> message;
};

// Names the case in test listings.
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class CaptureWindowStopTest : public CaptureWindowTest,
                              public testing::WithParamInterface<StopCase> {};

TEST_P(CaptureWindowStopTest, SourceThatEndsOrStallsIsToldAndItsLastFrameStays) {
    const StopCase& c = GetParam();
    // Made only for the stalling case, and declared before the dialog so that it outlives the
    // window reading from it.
    std::optional<StallingVideo> stalling;
    if (c.video == "stalling") stalling.emplace(m_work.File("stalling.avi"), Video("person"));
    const std::string path = stalling ? stalling->Path() : Video(c.video);
    UseSource(path);
    CTrainZone zone;
    zone.SetCascadePath(CopyCascadeInto(m_work.Path()));
    RunScripted(zone, [&](QWidget* window) {
        EXPECT_TRUE(WithCaptureWindow(window, IDM_TAKE_PHOTOS, [&](CaptureWindow& capture) {
            // The video's frames and then the source's timeout.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !m_messages.Messages().empty(); },
                                        kFramesWait + 5000));
            EXPECT_TRUE(capture.isVisible());
            EXPECT_GE(capture.Shown().frame.number, 0) << "the last frame stays";
            // The button keeps the state that the last frame gave it: enabled for one face,
            // disabled for two. The end of the source does not change it.
            EXPECT_EQ(ActionOf(capture)->isEnabled(), c.takeEnabled);
            // The window keeps the text in its status line, the same words as the message.
            EXPECT_EQ(capture.findChild<QLabel*>(QStringLiteral("status"))->text().toStdString(),
                      m_messages.Messages()[0]);
        }));
    });
    // The whole list is compared, so the end or stall must be told once and not again for each
    // later attempt to read.
    EXPECT_EQ(m_messages.Messages(), Messages{c.message(path)});
}

INSTANTIATE_TEST_SUITE_P(Sources, CaptureWindowStopTest,
                         testing::Values(StopCase{"VideoThatEnds", "short", true,
                                                  [](const std::string& path) {
                                                      return "The video " + path + " has ended.";
                                                  }},
                                         StopCase{"VideoOfTwoFacesEnds", "two", false,
                                                  [](const std::string& path) {
                                                      return "The video " + path + " has ended.";
                                                  }},
                                         StopCase{"VideoThatStalls", "stalling", true,
                                                  [](const std::string& path) {
                                                      // The five seconds named here are why the test waits
                                                      // 5000 ms longer than the frames alone would need.
                                                      return "The capture stopped: " + path +
                                                             " gave no frame within 5 s.";
                                                  }}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
