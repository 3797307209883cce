#pragma once

#include <set>
#include <string>

#include <QSize>

#include "platform/ImageWindows.h"

class QWidget;

// The GUI's image windows: OpenCV's own, which in this build are Qt widgets of the running
// application. Every window is made with WINDOW_AUTOSIZE | WINDOW_GUI_NORMAL, so it is exactly the
// size of its image (no toolbar, no status bar) and mouse positions are image pixels.
//
// OpenCV's window calls fail when it has no window at all (none made yet, or all destroyed), and
// setting a mouse handler fails for an unknown name; the handler therefore keeps the names it
// has shown and does nothing for any other name. All image windows must go through it.
//
// A window coming onto the screen opens beside the running dialog, covering neither it nor the
// other image windows where there is room, and always inside the screen's available area;
// Escape closes it, as its close box does.
class OpenCvImageWindows : public ImageWindowHandler {
public:
    void Show(const std::string& name, const cv::Mat& image) override;
    void Destroy(const std::string& name) override;
    void SetMouseCallback(const std::string& name, ImageWindowMouseCallback callback,
                          void* userData) override;

private:
    bool IsOpen(const std::string& name) const;
    void Place(QWidget& window, const std::string& name, QSize size) const;

    std::set<std::string> m_names;
};

// Installs one OpenCvImageWindows for the rest of the program. Call it once the QApplication
// exists and before any image window is shown: OpenCV uses the running application only if it
// exists at its first window call, and otherwise makes a QApplication of its own. Returns the
// handler it replaces.
ImageWindowHandler* InstallOpenCvImageWindows();
