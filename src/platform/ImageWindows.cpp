#include "platform/ImageWindows.h"

#include <utility>

namespace {

ImageWindowHandler*& CurrentHandler() {
    static ImageWindowHandler* handler = nullptr;
    return handler;
}

}  // namespace

void ShowImageWindow(const std::string& name, const cv::Mat& image) {
    if (ImageWindowHandler* handler = CurrentHandler()) handler->Show(name, image);
}

void DestroyImageWindow(const std::string& name) {
    if (ImageWindowHandler* handler = CurrentHandler()) handler->Destroy(name);
}

void SetImageWindowMouseCallback(const std::string& name, ImageWindowMouseCallback callback,
                                 void* userData) {
    if (ImageWindowHandler* handler = CurrentHandler())
        handler->SetMouseCallback(name, callback, userData);
}

ImageWindowHandler* SetImageWindowHandler(ImageWindowHandler* handler) {
    return std::exchange(CurrentHandler(), handler);
}
