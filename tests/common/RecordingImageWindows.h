#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/ImageWindows.h"

// Stands in for the image windows while it lives: records every call, keeps what each open window
// shows and its mouse handler, and lets a test click into a window as the window library would.
// Like the real windows, a mouse handler can be given only to an open window, and destroying a
// name with no window does nothing but is still recorded.
class RecordingImageWindows : public ImageWindowHandler {
public:
    RecordingImageWindows();
    ~RecordingImageWindows() override;
    RecordingImageWindows(const RecordingImageWindows&) = delete;
    RecordingImageWindows& operator=(const RecordingImageWindows&) = delete;

    void Show(const std::string& name, const cv::Mat& image) override;
    void Destroy(const std::string& name) override;
    void SetMouseCallback(const std::string& name, ImageWindowMouseCallback callback,
                          void* userData) override;

    bool IsOpen(const std::string& name) const { return m_windows.contains(name); }
    // What the window of that name shows; empty when it is not open.
    cv::Mat Image(const std::string& name) const;
    std::set<std::string> OpenNames() const;
    // Names given to Show and to Destroy, in call order.
    const std::vector<std::string>& Shown() const { return m_shown; }
    const std::vector<std::string>& Destroyed() const { return m_destroyed; }
    void ClearCalls();

    // Delivers a mouse event to the window's handler; false when the window is not open or has
    // no handler.
    bool SendMouse(const std::string& name, int event, int x, int y, int flags = 0);

private:
    struct Window {
        cv::Mat image;
        ImageWindowMouseCallback callback = nullptr;
        void* userData = nullptr;
    };

    std::map<std::string, Window> m_windows;
    std::vector<std::string> m_shown;
    std::vector<std::string> m_destroyed;
    ImageWindowHandler* m_previous;
};
