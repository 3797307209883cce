#pragma once

#include <functional>
#include <future>
#include <memory>
#include <string>

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include "face/CaptureSource.h"
#include "face/FaceDetector.h"
#include "face/FaceSearch.h"

class QLabel;
class QPushButton;

// A frame of the preview with what the search found in it.
struct CaptureView {
    CaptureFrame frame;                // as the source gave it; number -1 before the first
    FaceDetector::PictureFaces found;  // the picture searched, without outlines, and its faces
};

// The live preview of a capture source: each frame is searched for faces as a photo is
// (FaceDetector::ScalePhoto) and shown with the faces outlined; one button acts on the frame
// shown. Frames are polled on a timer and searched on another thread, so the window never waits
// on the source or the search: a source that ends, or gives no frame for
// CaptureSource::kTimeout, is told in a message box and the last frame stays. A camera's newest
// frame is searched next; a video's frames are searched one after another at its own pace at
// most.
//
//     const auto take = [&](const CaptureSource& source, const CaptureView& view) {
//         ...           // view.frame: the frame shown
//         return true;  // false closes the window
//     };
//     CaptureWindow::Run("Take photos from camera", cascadePath,
//                        {.caption = "&Take", .oneFace = true, .run = take}, dialogWindow);
//
// Its parts have object names for the tests: "picture", "status", "action" and "close".
class CaptureWindow : public QDialog {
    Q_OBJECT

public:
    struct Action {
        std::string caption;  // the button's text
        bool oneFace;         // enabled only while exactly one face is shown, else while any is
        // Acts on a copy of the frame shown; true keeps the window open. The preview waits
        // meanwhile, so a message box shown by it holds the frame acted on.
        std::function<bool(const CaptureSource& source, const CaptureView& view)> run;
    };

    // What the operator is told when camera 0 cannot be opened.
    static constexpr const char* kNoCameraMessage = "No camera was found.";

    // Opens the desktop program's source, camera 0, or the video file that the environment
    // variable ORVANTA_CAPTURE_SOURCE names (so that tests and screenshots need no camera), and
    // runs the window over the parent until the operator closes it or
    // the action does. Tells the operator why, and opens nothing, when the cascade cannot be
    // loaded or the source cannot be opened (kNoCameraMessage for the camera).
    static void Run(const std::string& title, const std::string& cascadePath, Action action,
                    QWidget* parent);

    // The source opened, the search loaded.
    CaptureWindow(CaptureSource source, std::unique_ptr<FaceSearch> search,
                  const std::string& title, Action action, QWidget* parent = nullptr);

    // The frame shown and its faces.
    const CaptureView& Shown() const { return m_shown; }

private:
    void OnTick();
    // Starts the search of the frame, which becomes the one searched.
    void Search(CaptureFrame frame);
    // The frame searched, with what the search found, becomes the one shown.
    void Show(FaceDetector::PictureFaces found);
    void OnAction();
    // Enables the action for what is shown and says what was found.
    void UpdateAction();

    CaptureSource m_source;
    std::unique_ptr<FaceSearch> m_search;
    Action m_action;
    CaptureView m_shown;
    CaptureFrame m_searched;  // the frame last taken from the source; number -1 before the first
    // The search of m_searched while it runs; declared after the search, so it ends first.
    std::future<FaceDetector::PictureFaces> m_searching;
    QTimer m_timer;
    QElapsedTimer m_waiting;  // since the last frame, or since the preview last resumed
    QLabel* m_picture;
    QLabel* m_status;
    QPushButton* m_button;
};
