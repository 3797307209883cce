// The module's entry points, named for dlsym (face/CodecsModule.h declares their types). None
// lets an exception out: OpenCV's errors and failed allocations alike end as a failure.
#include <exception>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include "face/CodecsModule.h"

extern "C" {

bool orvanta_decode_image(const unsigned char* data, std::size_t size, cv::Mat* picture) {
    try {
        *picture = cv::imdecode(
            cv::Mat(1, static_cast<int>(size), CV_8U, const_cast<unsigned char*>(data)),
            cv::IMREAD_COLOR);
        return !picture->empty();
    } catch (const std::exception&) {
        return false;
    }
}

bool orvanta_encode_image(const char* ending, const cv::Mat* image,
                          std::vector<unsigned char>* bytes) {
    try {
        return cv::imencode(ending, *image, *bytes);
    } catch (const std::exception&) {
        return false;
    }
}

bool orvanta_write_image(const char* path, const cv::Mat* image) {
    try {
        return cv::imwrite(path, *image);
    } catch (const std::exception&) {
        return false;
    }
}

void* orvanta_open_video(int camera, const char* path) {
    auto* capture = new (std::nothrow) cv::VideoCapture;
    if (!capture) return nullptr;
    try {
        // The FFmpeg backend alone for files, so that a name is never taken for an
        // image-sequence pattern.
        if (camera >= 0)
            capture->open(camera, cv::CAP_V4L2);
        else
            capture->open(path, cv::CAP_FFMPEG);
    } catch (const std::exception&) {
        // Not opened: the caller asks.
    }
    return capture;
}

bool orvanta_video_opened(void* video) { return static_cast<cv::VideoCapture*>(video)->isOpened(); }

double orvanta_video_frame_rate(void* video) {
    return static_cast<cv::VideoCapture*>(video)->get(cv::CAP_PROP_FPS);
}

double orvanta_video_frame_count(void* video) {
    return static_cast<cv::VideoCapture*>(video)->get(cv::CAP_PROP_FRAME_COUNT);
}

bool orvanta_read_frame(void* video, cv::Mat* frame) {
    try {
        return static_cast<cv::VideoCapture*>(video)->read(*frame) && !frame->empty();
    } catch (const std::exception&) {
        // A damaged stream ends the video as its end does.
        return false;
    }
}

void orvanta_close_video(void* video) { delete static_cast<cv::VideoCapture*>(video); }

}  // extern "C"
