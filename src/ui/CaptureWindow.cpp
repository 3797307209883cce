/*
 * Shows a camera or video live with the faces outlined and lets the operator act on the frame
 * shown. A timer on the GUI thread drives it: OnTick collects a finished search, Show displays it,
 * and the next frame goes to Search, which runs on a thread of its own. m_searched is the frame
 * last handed to a search and m_shown the one on display with its faces, so the button always acts
 * on a picture whose search is complete.
 */
#include "ui/CaptureWindow.h"

#include <algorithm>
#include <cstdlib>

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <opencv2/imgproc.hpp>

#include "platform/Dialog.h"
#include "platform/MessageBox.h"

namespace {

using namespace std::chrono_literals;

// How often a camera is asked for its newest frame. A video's frames are taken at its own frame
// rate (the first two kFirstVideoTick apart), and at least every kSlowestTick.
constexpr int kCameraTick = 15;
constexpr int kFirstVideoTick = 40;
constexpr int kSlowestTick = 200;

QPixmap ToPixmap(const cv::Mat& picture) {
    cv::Mat rgb;
    cv::cvtColor(picture, rgb, cv::COLOR_BGR2RGB);
    // fromImage copies the pixels while rgb still holds them.
    return QPixmap::fromImage(
        QImage(rgb.data, rgb.cols, rgb.rows, static_cast<int>(rgb.step), QImage::Format_RGB888));
}

// Two faces where one is wanted give, for example, "Frame 12 at 0.50 s: 2 faces found, one person
// at a time".
QString FoundText(const CaptureView& view, bool oneFace) {
    const std::size_t faces = view.found.faces.size();
    const QString found = faces == 0   ? QStringLiteral("no face found")
                          : faces == 1 ? QStringLiteral("1 face found")
                                       : QStringLiteral("%1 faces found").arg(faces);
    return QStringLiteral("Frame %1 at %2 s: %3%4")
        .arg(view.frame.number)
        .arg(view.frame.seconds, 0, 'f', 2)
        .arg(found, faces > 1 && oneFace ? QStringLiteral(", one person at a time") : QString());
}

// An unset or empty variable means camera 0.
CaptureSource DesktopSource() {
    const char* video = std::getenv("ORVANTA_CAPTURE_SOURCE");
    return video && *video ? CaptureSource::VideoFile(video) : CaptureSource::Camera(0);
}

}  // namespace

void CaptureWindow::Run(const std::string& title, const std::string& cascadePath, Action action,
                        QWidget* parent) {
    CaptureSource source = DesktopSource();
    // Opening a camera can take a moment; it ends after the source's timeout at the latest.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::string problem = source.Open();
    // Restored before any message box opens, so that the operator does not answer it under a wait
    // cursor.
    QApplication::restoreOverrideCursor();
    if (!problem.empty()) {
        AfxMessageBox(source.IsCamera() ? kNoCameraMessage
                                        : "Could not open the capture source: " + problem);
        return;
    }
    auto search = std::make_unique<FaceSearch>();
    if (!search->Load(FaceDetector::ReadCascadeFile(cascadePath))) {
        AfxMessageBox(FaceDetector::kCascadeError);
        return;
    }
    CaptureWindow window(std::move(source), std::move(search), title, std::move(action), parent);
    RunQtDialog(window);
}

CaptureWindow::CaptureWindow(CaptureSource source, std::unique_ptr<FaceSearch> search,
                             const std::string& title, Action action, QWidget* parent)
    : QDialog(parent),
      m_source(std::move(source)),
      m_search(std::move(search)),
      m_action(std::move(action)),
      m_picture(new QLabel),
      m_status(new QLabel),
      m_button(new QPushButton(QString::fromStdString(m_action.caption))) {
    setWindowTitle(QString::fromStdString(title));
    // Minus one stands for no frame yet; Search tests it before it takes the time between two
    // frames.
    m_shown.frame.number = -1;
    m_searched.number = -1;
    m_picture->setObjectName(QStringLiteral("picture"));
    m_picture->setMinimumSize(320, 240);
    m_picture->setAlignment(Qt::AlignCenter);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setText(
        QStringLiteral("Waiting for %1...").arg(QString::fromStdString(m_source.Name())));
    m_button->setObjectName(QStringLiteral("action"));
    m_button->setDefault(true);
    m_button->setEnabled(false);
    auto* close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("close"));
    // A focused button with autoDefault would take over the Enter key from the action button.
    close->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_status, 1);
    buttons->addWidget(m_button);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_picture);
    layout->addLayout(buttons);
    // The window takes each frame's size.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_button, &QPushButton::clicked, this, &CaptureWindow::OnAction);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(&m_timer, &QTimer::timeout, this, &CaptureWindow::OnTick);
    m_timer.start(m_source.IsCamera() ? kCameraTick : kFirstVideoTick);
    // Measures how long no frame has come; OnTick hands the time to Poll and restarts the clock at
    // each frame.
    m_waiting.start();
}

void CaptureWindow::OnTick() {
    if (m_searching.valid()) {
        // A search still running ends the tick here, so the window stays responsive and no two
        // searches use the detectors at once.
        if (m_searching.wait_for(0s) != std::future_status::ready) return;
        Show(m_searching.get());
    }
    std::optional<CaptureFrame> frame =
        m_source.Poll(std::chrono::milliseconds(m_waiting.elapsed()));
    // A camera is shown live: the frames read meanwhile give way to the newest.
    while (frame && m_source.IsCamera()) {
        std::optional<CaptureFrame> newer = m_source.Poll(0ms);
        if (!newer) break;
        frame = std::move(newer);
    }
    if (frame) {
        m_waiting.restart();
        Search(std::move(*frame));
        return;
    }
    // No frame yet, but more may come: the next tick asks again.
    if (!m_source.Ended()) return;
    // Stopped before the message box, whose event loop would otherwise let further ticks open the
    // same message again.
    m_timer.stop();
    const std::string text = m_source.Problem().empty()
                                 ? "The video " + m_source.Name() + " has ended."
                                 : "The capture stopped: " + m_source.Problem() + ".";
    m_status->setText(QString::fromStdString(text));
    AfxMessageBox(text);
}

void CaptureWindow::Search(CaptureFrame frame) {
    // The next tick follows the gap between the last two frames: times of 1.0 s and 1.125 s give
    // 125 ms, while 1.5 s and 1.75 s give 250 ms, cut to 200. Equal or backward times give 1 ms.
    // This must come before m_searched is replaced, as it needs the previous frame's time.
    if (!m_source.IsCamera() && m_searched.number >= 0)
        m_timer.setInterval(std::clamp(
            static_cast<int>((frame.seconds - m_searched.seconds) * 1000), 1, kSlowestTick));
    m_searched = std::move(frame);
    // The thread gets the detectors' address and its own image handle, and touches no member of
    // the window. The detectors must outlive the search, and what it throws comes out of get in
    // OnTick.
    m_searching =
        std::async(std::launch::async, [search = m_search.get(), image = m_searched.image] {
            return std::move(search->FindPhotoFaces(
                1, [&](std::size_t) { return FaceDetector::ScalePhoto(image); })[0]);
        });
}

void CaptureWindow::Show(FaceDetector::PictureFaces found) {
    // m_searched is still the frame these faces belong to, because OnTick starts the next search
    // only after this result has been shown.
    m_shown = {m_searched, std::move(found)};
    // The searched picture may be the frame itself, which the action gets unmarked.
    cv::Mat outlined = m_shown.found.picture.clone();
    FaceDetector::OutlineAndCut(outlined, m_shown.found.faces, nullptr);
    m_picture->setPixmap(ToPixmap(outlined));
    UpdateAction();
}

void CaptureWindow::UpdateAction() {
    const std::size_t faces = m_shown.found.faces.size();
    // With oneFace, two faces disable the button just as none does, since it would be unclear
    // whose face is meant.
    m_button->setEnabled(m_action.oneFace ? faces == 1 : faces > 0);
    m_status->setText(FoundText(m_shown, m_action.oneFace));
}

void CaptureWindow::OnAction() {
    // The action may run an event loop of its own; without ticks the picture stays the one the
    // operator chose.
    m_timer.stop();
    // A copy: the frames that follow replace the one shown, never write into it.
    const CaptureView view = m_shown;
    if (!m_action.run(m_source, view)) {
        accept();
        return;
    }
    // The last picture can still be acted on after a video's end; restarting the timer then would
    // make OnTick announce the end once more.
    if (m_source.Ended()) return;
    // The time spent in the action must not count as time without a frame.
    m_waiting.restart();
    m_timer.start();
}
