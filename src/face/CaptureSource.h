#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <opencv2/core.hpp>

// One frame of a capture: the picture (8-bit, three channels), its number from 0 and its time
// from the start of the source in seconds.
struct CaptureFrame {
    cv::Mat image;
    int number = 0;
    double seconds = 0;
};

// Frames from a camera (V4L2, by index) or from a video file (through FFmpeg), both through
// OpenCV's VideoCapture. A reader thread opens the source and reads ahead, so that waiting for a
// source that gives nothing ends after a timeout instead of blocking; a reader stuck in the
// device is left to end on its own. Usage:
//     CaptureSource source = CaptureSource::VideoFile(path);
//     if (const std::string problem = source.Open(); !problem.empty()) ...
//     while (std::optional<CaptureFrame> frame = source.Next()) ...
//     if (!source.Problem().empty()) ...  // the source failed rather than ended
class CaptureSource {
public:
    // How long opening, and then each frame, may take before the source counts as failed.
    static constexpr std::chrono::milliseconds kTimeout{5000};

    static CaptureSource Camera(int index);
    // Only a file is opened (a pipe too): neither an image-sequence pattern nor a network
    // address.
    static CaptureSource VideoFile(const std::string& path);
    CaptureSource(CaptureSource&&) noexcept;
    ~CaptureSource();

    // What the operator calls the source: "camera N" or the file's path.
    const std::string& Name() const { return m_name; }
    bool IsCamera() const { return m_camera >= 0; }

    // Opens the source; empty when it opened, else why not.
    std::string Open(std::chrono::milliseconds timeout = kTimeout);
    // The video's length in seconds as its file states it; 0 for a camera or when unknown.
    double StatedSeconds() const { return m_statedSeconds; }

    // The next frame, or nothing at the end of the source or when no frame came within the
    // timeout; Problem then tells which.
    std::optional<CaptureFrame> Next(std::chrono::milliseconds timeout = kTimeout);
    // Why the source gave no more frames when that was not the end of a video file; empty at
    // a file's end.
    const std::string& Problem() const { return m_problem; }

    // Next without waiting, for a caller that must not block (a window showing the frames):
    // the next frame when one has been read, else nothing. `waited` is how long the caller has
    // been waiting for this frame (without the times it was not asking); once that reaches the
    // timeout with no frame, the source fails as Next's does.
    std::optional<CaptureFrame> Poll(std::chrono::milliseconds waited,
                                     std::chrono::milliseconds timeout = kTimeout);
    // True once Open failed or Next or Poll found the end of the source or its failure.
    bool Ended() const { return m_ended; }

private:
    struct Reader;
    CaptureSource(std::string name, int camera, std::string path);
    // The reader thread's work: opens the source and reads ahead until the end or a stop.
    static void Read(Reader& reader, int camera, const std::string& path);
    // With the reader's lock held, once a frame or the end is there: the frame, or the end
    // recorded.
    std::optional<CaptureFrame> TakeFrame();
    std::string Fail(std::string problem);

    std::string m_name;
    int m_camera = -1;
    std::string m_path;
    double m_statedSeconds = 0;
    std::string m_problem;
    bool m_ended = false;
    std::shared_ptr<Reader> m_reader;  // shared with the reader thread, which may outlive us
};
