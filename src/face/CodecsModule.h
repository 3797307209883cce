#pragma once

#include <cstddef>
#include <vector>

#include <opencv2/core.hpp>

// OpenCV's general image codecs and video input live in a module of their own,
// liborvanta_codecs.so, loaded at the first picture that needs them, so that the programs start
// without the many libraries those link. The module defines these functions; the programs reach
// them through CodecsModule only.
extern "C" {
// cv::imdecode in colour; false when the bytes cannot be decoded.
bool orvanta_decode_image(const unsigned char* data, std::size_t size, cv::Mat* picture);
// cv::imencode, the format chosen by the ending (".jpg").
bool orvanta_encode_image(const char* ending, const cv::Mat* image,
                          std::vector<unsigned char>* bytes);
// cv::imwrite, the format chosen by the name's ending.
bool orvanta_write_image(const char* path, const cv::Mat* image);
// A cv::VideoCapture of camera `camera` (V4L2) or, when that is negative, of the video file
// `path` (FFmpeg); null only when memory runs out. Opened or not, it is closed by
// orvanta_close_video.
void* orvanta_open_video(int camera, const char* path);
bool orvanta_video_opened(void* video);
double orvanta_video_frame_rate(void* video);
double orvanta_video_frame_count(void* video);
// The next frame; false at the end of the video or on a damaged stream.
bool orvanta_read_frame(void* video, cv::Mat* frame);
void orvanta_close_video(void* video);
}

struct CodecsModule {
    decltype(&orvanta_decode_image) decodeImage;
    decltype(&orvanta_encode_image) encodeImage;
    decltype(&orvanta_write_image) writeImage;
    decltype(&orvanta_open_video) openVideo;
    decltype(&orvanta_video_opened) videoOpened;
    decltype(&orvanta_video_frame_rate) videoFrameRate;
    decltype(&orvanta_video_frame_count) videoFrameCount;
    decltype(&orvanta_read_frame) readFrame;
    decltype(&orvanta_close_video) closeVideo;
};

// The module, loaded at the first call and kept. Null when it cannot be loaded; why is then written
// to standard error, once.
const CodecsModule* Codecs();
