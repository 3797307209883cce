#pragma once

#include <string>

#include <opencv2/core.hpp>

// The frames of a camera or a video file, read through the codecs module (CodecsModule.h).
// Not opened when the module cannot be loaded.
class VideoReader {
public:
    VideoReader() = default;
    VideoReader(const VideoReader&) = delete;
    VideoReader& operator=(const VideoReader&) = delete;
    ~VideoReader();

    // Camera `index` through V4L2.
    bool OpenCamera(int index);
    // A video file through FFmpeg alone, so that a name is never taken for an image-sequence
    // pattern.
    bool OpenFile(const std::string& path);
    bool IsOpened() const;

    // As the source states them; 0 or less when it does not, or the reader is not open.
    double FrameRate() const;
    double FrameCount() const;

    // The next frame; false at the end or on a damaged stream.
    bool Read(cv::Mat& frame);

private:
    bool Open(int camera, const std::string& path);

    void* m_video = nullptr;
};
