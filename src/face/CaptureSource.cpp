/*
 * Gives the frames of a camera or video file through a queue that a detached thread fills, so that
 * a caller's wait can time out while the device blocks. Open starts the thread and waits for its
 * verdict; Next and Poll then take frames from the queue, and the destructor asks the thread to
 * stop. Both sides meet in Reader, under its mutex and one condition variable. The thread's end
 * shows in Reader's flags at once, but the source counts as ended when the queue is empty as well,
 * or after a failure.
 */
#include "face/CaptureSource.h"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "face/VideoReader.h"

namespace {

// Frames read ahead: enough to cover a pause in the consumer, few enough to bound the memory.
constexpr std::size_t kReadAhead = 8;

// Rounds to tenths and drops a zero tenth: 5000 ms gives "5 s", 1250 ms gives "1.3 s".
std::string SecondsText(std::chrono::milliseconds time) {
    const long long tenths = (time.count() + 50) / 100;
    return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "") +
           " s";
}

}  // namespace

// The state shared by the source and its thread, guarded by mutex. The thread sets opened, ended
// and finished, the destructor sets stop. One condition variable serves all these waits, hence
// notify_all and a predicate in each wait.
struct CaptureSource::Reader {
    std::mutex mutex;
    std::condition_variable changed;
    bool opened = false, ended = false, stop = false, finished = false;
    double statedSeconds = 0;
    std::deque<CaptureFrame> frames;
};

CaptureSource::CaptureSource(std::string name, int camera, std::string path)
    : m_name(std::move(name)), m_camera(camera), m_path(std::move(path)) {}

// The index must not be negative, since a negative m_camera marks a file.
CaptureSource CaptureSource::Camera(int index) {
    return CaptureSource("camera " + std::to_string(index), index, {});
}

CaptureSource CaptureSource::VideoFile(const std::string& path) {
    // Absolute, so that FFmpeg never reads a name's "word:" start as a protocol.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return CaptureSource(path, -1, error ? path : absolute.string());
}

// The source moved from keeps no reader, so its destructor returns at once and the thread goes on
// serving the new owner.
CaptureSource::CaptureSource(CaptureSource&&) noexcept = default;

CaptureSource::~CaptureSource() {
    if (!m_reader) return;
    std::unique_lock lock(m_reader->mutex);
    m_reader->stop = true;
    m_reader->changed.notify_all();
    // The reader ends at its next frame and releases the source; one stuck in the device is
    // left behind.
    m_reader->changed.wait_for(lock, std::chrono::seconds(1), [&] { return m_reader->finished; });
}

void CaptureSource::Read(Reader& reader, int camera, const std::string& path) {
    VideoReader capture;
    if (camera >= 0)
        capture.OpenCamera(camera);
    else
        capture.OpenFile(path);
    // A file's frames are timed by its frame rate, a camera's by the clock.
    const double fps = camera < 0 ? capture.FrameRate() : 0;
    {
        const std::lock_guard lock(reader.mutex);
        reader.opened = capture.IsOpened();
        // A failed opening counts as the end, so that Open wakes for either outcome.
        reader.ended = !reader.opened;
        const double count = fps > 0 ? capture.FrameCount() : 0;
        // For example, 300 frames at 25 a second state 12 s.
        if (count > 0) reader.statedSeconds = count / fps;
        reader.changed.notify_all();
        if (!reader.opened) return;
    }
    // Started after the opening, so a slow device does not shift the frame times. A file without a
    // known frame rate is timed by this clock too.
    const auto start = std::chrono::steady_clock::now();
    for (int number = 0;; ++number) {
        CaptureFrame frame;
        // A damaged stream ends the source like its end does.
        const bool read = capture.Read(frame.image);
        frame.number = number;
        frame.seconds =
            fps > 0
                ? number / fps
                : std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Locked after the read, so that a blocked device does not keep the consumer from queued
        // frames or its timeout.
        std::unique_lock lock(reader.mutex);
        if (!read) {
            reader.ended = true;
            reader.changed.notify_all();
            return;
        }
        // With kReadAhead frames queued, the thread waits here holding one more, whose time is
        // already set. A stop wakes it and drops that frame.
        reader.changed.wait(lock, [&] { return reader.stop || reader.frames.size() < kReadAhead; });
        if (reader.stop) return;
        reader.frames.push_back(std::move(frame));
        reader.changed.notify_all();
    }
}

std::string CaptureSource::Fail(std::string problem) {
    m_ended = true;
    return m_problem = std::move(problem);
}

std::string CaptureSource::Open(std::chrono::milliseconds timeout) {
    if (m_camera < 0) {
        std::error_code error;
        if (!std::filesystem::exists(m_path, error) || std::filesystem::is_directory(m_path, error))
            return Fail("cannot read " + m_path + ": no such file");
    }
    m_reader = std::make_shared<Reader>();
    // The thread gets copies and a share of the Reader, nothing of this object, so the source may
    // be moved or destroyed while it runs.
    std::thread([reader = m_reader, camera = m_camera, path = m_path] {
        Read(*reader, camera, path);
        const std::lock_guard lock(reader->mutex);
        // Set after Read has returned and its VideoReader is destroyed, which is what the
        // destructor waits for.
        reader->finished = true;
        reader->changed.notify_all();
    }).detach();

    std::unique_lock lock(m_reader->mutex);
    if (!m_reader->changed.wait_for(lock, timeout,
                                    [&] { return m_reader->opened || m_reader->ended; }))
        return Fail("cannot open " + m_name + ": it did not answer within " + SecondsText(timeout));
    if (!m_reader->opened)
        return Fail(m_camera >= 0 ? "cannot open " + m_name + ": no such camera"
                                  : "cannot open " + m_name + " as a video");
    // Ready by now: the thread sets the length under the same lock as opened.
    m_statedSeconds = m_reader->statedSeconds;
    return {};
}

std::optional<CaptureFrame> CaptureSource::Next(std::chrono::milliseconds timeout) {
    if (!m_reader || m_ended) return std::nullopt;
    std::unique_lock lock(m_reader->mutex);
    if (!m_reader->changed.wait_for(lock, timeout,
                                    [&] { return !m_reader->frames.empty() || m_reader->ended; })) {
        // A timeout is final: Fail sets m_ended, so frames that arrive later are not handed out.
        Fail(m_name + " gave no frame within " + SecondsText(timeout));
        return std::nullopt;
    }
    return TakeFrame();
}

std::optional<CaptureFrame> CaptureSource::Poll(std::chrono::milliseconds waited,
                                                std::chrono::milliseconds timeout) {
    if (!m_reader || m_ended) return std::nullopt;
    const std::lock_guard lock(m_reader->mutex);
    // A queued frame is handed out even when waited has reached the timeout.
    if (m_reader->frames.empty() && !m_reader->ended) {
        if (waited >= timeout) Fail(m_name + " gave no frame within " + SecondsText(timeout));
        return std::nullopt;
    }
    return TakeFrame();
}

std::optional<CaptureFrame> CaptureSource::TakeFrame() {
    // Queued frames go out before the end is recorded, so those read before the stream ended are
    // not lost.
    if (m_reader->frames.empty()) {
        m_ended = true;
        // A camera has no end of its own: it stopped giving frames.
        if (m_camera >= 0) m_problem = m_name + " stopped giving frames";
        return std::nullopt;
    }
    CaptureFrame frame = std::move(m_reader->frames.front());
    m_reader->frames.pop_front();
    // Wakes the reader if it was waiting for room in the queue.
    m_reader->changed.notify_all();
    return frame;
}
