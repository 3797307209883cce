/*
 * Installs itself as the image window handler for its lifetime and then puts the earlier one back,
 * so nested recorders must end in reverse order. Show opens or updates an entry in m_windows,
 * SetMouseCallback attaches a handler to an open entry, and SendMouse calls that handler. The call
 * logs are separate from this state, so ClearCalls leaves the windows open.
 */
#include "common/RecordingImageWindows.h"

RecordingImageWindows::RecordingImageWindows() : m_previous(SetImageWindowHandler(this)) {}

RecordingImageWindows::~RecordingImageWindows() { SetImageWindowHandler(m_previous); }

void RecordingImageWindows::Show(const std::string& name, const cv::Mat& image) {
    m_shown.push_back(name);
    // A deep copy, since a cv::Mat shares its pixels and the caller may draw into them later. Only
    // the image is replaced, so a window shown again keeps its mouse handler.
    m_windows[name].image = image.clone();
}

void RecordingImageWindows::Destroy(const std::string& name) {
    m_destroyed.push_back(name);
    m_windows.erase(name);
}

void RecordingImageWindows::SetMouseCallback(const std::string& name,
                                             ImageWindowMouseCallback callback, void* userData) {
    const auto window = m_windows.find(name);
    if (window == m_windows.end()) return;
    window->second.callback = callback;
    window->second.userData = userData;
}

cv::Mat RecordingImageWindows::Image(const std::string& name) const {
    const auto window = m_windows.find(name);
    return window == m_windows.end() ? cv::Mat() : window->second.image;
}

std::set<std::string> RecordingImageWindows::OpenNames() const {
    std::set<std::string> names;
    for (const auto& [name, window] : m_windows) names.insert(name);
    return names;
}

void RecordingImageWindows::ClearCalls() {
    m_shown.clear();
    m_destroyed.clear();
}

bool RecordingImageWindows::SendMouse(const std::string& name, int event, int x, int y, int flags) {
    const auto window = m_windows.find(name);
    if (window == m_windows.end() || !window->second.callback) return false;
    // The handler may show or destroy windows, so it gets copies of what it is called with.
    const ImageWindowMouseCallback callback = window->second.callback;
    void* const userData = window->second.userData;
    callback(event, x, y, flags, userData);
    return true;
}
