#include "platform/OpenCvImageWindows.h"

#include <QApplication>
#include <QScreen>
#include <QShortcut>
#include <QWidget>
#include <opencv2/highgui.hpp>

#include "platform/Dialog.h"
#include "platform/WindowPlacement.h"

namespace {

// OpenCV's window of that name: a top-level widget of its own class, named by the window name.
QWidget* FindWindow(const std::string& name) {
    const QString objectName = QString::fromStdString(name);
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->inherits("CvWindow") && widget->objectName() == objectName) return widget;
    return nullptr;
}

}  // namespace

void OpenCvImageWindows::Show(const std::string& name, const cv::Mat& image) {
    const QWidget* before = FindWindow(name);
    const bool wasShown = before && before->isVisible();
    // A window the operator closed by hand is only hidden; naming it again shows it anew.
    cv::namedWindow(name, cv::WINDOW_AUTOSIZE | cv::WINDOW_GUI_NORMAL);
    cv::imshow(name, image);
    m_names.insert(name);
    QWidget* window = FindWindow(name);
    if (!window) return;
    if (!window->property("closesOnEscape").toBool()) {
        window->setProperty("closesOnEscape", true);
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
        QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
    }
    // A window already on the screen stays where it is, maybe where the operator moved it.
    if (!wasShown) Place(*window, name, QSize(image.cols, image.rows));
}

void OpenCvImageWindows::Place(QWidget& window, const std::string& name, QSize size) const {
    const QWidget* opener = ActiveDialogWindow();
    if (!opener || !opener->isVisible() || !opener->screen()) return;
    std::vector<QRect> taken;
    for (const std::string& other : m_names)
        if (const QWidget* shown = other == name ? nullptr : FindWindow(other);
            shown && shown->isVisible())
            taken.push_back(shown->frameGeometry());
    window.move(
        PlaceBeside(opener->frameGeometry(), size, taken, opener->screen()->availableGeometry()));
}

void OpenCvImageWindows::Destroy(const std::string& name) {
    if (!IsOpen(name)) return;
    m_names.erase(name);
    cv::destroyWindow(name);
}

void OpenCvImageWindows::SetMouseCallback(const std::string& name,
                                          ImageWindowMouseCallback callback, void* userData) {
    if (IsOpen(name)) cv::setMouseCallback(name, callback, userData);
}

bool OpenCvImageWindows::IsOpen(const std::string& name) const {
    // OpenCV never deletes a window by itself (closing by hand only hides it), so the names we
    // showed and have not destroyed are exactly the windows that exist.
    return m_names.contains(name);
}

ImageWindowHandler* InstallOpenCvImageWindows() {
    Q_ASSERT_X(QApplication::instance(), "InstallOpenCvImageWindows",
               "the QApplication must exist before OpenCV's first window call");
    static OpenCvImageWindows windows;
    return SetImageWindowHandler(&windows);
}
