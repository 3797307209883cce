#include "platform/OpenCvImageWindows.h"

#include <QApplication>
#include <opencv2/highgui.hpp>

void OpenCvImageWindows::Show(const std::string& name, const cv::Mat& image) {
    // A window the operator closed by hand is only hidden; naming it again shows it anew.
    cv::namedWindow(name, cv::WINDOW_AUTOSIZE | cv::WINDOW_GUI_NORMAL);
    cv::imshow(name, image);
    m_names.insert(name);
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
