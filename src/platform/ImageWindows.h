#pragma once

#include <string>

#include <opencv2/core.hpp>

// The mouse callback type of OpenCV's image windows: event, x, y, flags, user data.
using ImageWindowMouseCallback = void (*)(int event, int x, int y, int flags, void* userData);

// Named image windows, found by name alone. The GUI shows them with OpenCV's own windows; the
// command-line tool and the tests install handlers of their own.
class ImageWindowHandler {
public:
    virtual ~ImageWindowHandler() = default;
    // Makes the window of that name if none exists (it takes the image's size) and shows a copy
    // of the image in it, replacing what it showed.
    virtual void Show(const std::string& name, const cv::Mat& image) = 0;
    // Destroys the window of that name; nothing happens when there is none.
    virtual void Destroy(const std::string& name) = 0;
    // Gives the window of that name a mouse handler; coordinates are image pixels.
    virtual void SetMouseCallback(const std::string& name, ImageWindowMouseCallback callback,
                                  void* userData) = 0;
};

void ShowImageWindow(const std::string& name, const cv::Mat& image);
void DestroyImageWindow(const std::string& name);
void SetImageWindowMouseCallback(const std::string& name, ImageWindowMouseCallback callback,
                                 void* userData);

// Installs a handler (not owned) and returns the one it replaces. Null restores the default,
// which shows nothing.
ImageWindowHandler* SetImageWindowHandler(ImageWindowHandler* handler);
