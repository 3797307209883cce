/*
 * Reads a capture in batches, finds the faces in its frames on several workers and keeps the
 * frames fit for an enrolment. SearchFrames takes frames from the opened source one at a time
 * under a lock, has them scaled and searched in parallel, and hands the results to a callback in
 * source order. CaptureEnrolmentFrames supplies such a callback, which offers the frames with
 * exactly one face to a FramePicker, and puts a failure into words. The write functions save
 * frames as PNG files under a stem such as CaptureStem gives.
 */
#include "face/CaptureFaces.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <ctime>
#include <limits>
#include <mutex>
#include <optional>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include "face/ImageFile.h"

namespace {

// Frames searched at once: two for each worker keeps them all busy while a batch ends.
std::size_t BatchSize() { return std::max(2 * cv::getNumThreads(), 8); }

// The variance of the Laplacian: 0 for an evenly coloured face, higher the more sharp edges it
// has. The face must lie inside the picture, or cutting it out raises an OpenCV exception. CV_64F
// keeps the negative responses, which 8 bits would clip to 0.
double Sharpness(const cv::Mat& picture, const cv::Rect& face) {
    cv::Mat grey, laplacian;
    cv::cvtColor(picture(face), grey, cv::COLOR_BGR2GRAY);
    cv::Laplacian(grey, laplacian, CV_64F);
    cv::Scalar mean, deviation;
    cv::meanStdDev(laplacian, mean, deviation);
    return deviation[0] * deviation[0];
}

}  // namespace

void SearchFrames(
    CaptureSource& source, FaceSearch& search, double interval, int maxFrames,
    const std::function<bool(const CaptureFrame&, FaceDetector::PictureFaces&)>& each) {
    int searched = 0;
    // Time is cut into slots of the interval, and the first frame of each slot is searched.
    const auto slot = [&](const CaptureFrame& frame) {
        // The small addend keeps a frame on a slot's border out of the slot before: 0.6 / 0.2
        // comes out just under 3 in doubles and would be floored to 2. At 30 frames a second and
        // an interval of 0.2, frames 0, 6, 12 and 18 open slots 0 to 3.
        return interval > 0 ? long(std::floor(frame.seconds / interval + 1e-6)) : frame.number;
    };
    std::optional<long> last;  // the slot of the last frame searched
    for (bool more = true; more && searched < maxFrames;) {
        const std::size_t count = std::min<std::size_t>(BatchSize(), maxFrames - searched);
        std::vector<std::optional<CaptureFrame>> frames(count);
        // The workers ask for the frames in order but may ask at once; the source gives them
        // one after another.
        std::mutex mutex;
        std::condition_variable turn;
        std::size_t next = 0;
        std::vector<FaceDetector::PictureFaces> found =
            search.FindPhotoFaces(count, [&](std::size_t i) {
                cv::Mat image;
                {
                    std::unique_lock lock(mutex);
                    // Holds worker i until the indexes below it have been served, so frames is
                    // filled in source order whichever worker comes first.
                    turn.wait(lock, [&] { return next == i; });
                    // Frames of a slot already searched are read and dropped. At the end of the
                    // source, more turns false, which stops the reading for later indexes and ends
                    // the outer loop.
                    while (more) {
                        frames[i] = source.Next();
                        more = frames[i].has_value();
                        if (more && (!last || slot(*frames[i]) > *last)) break;
                    }
                    if (!more) frames[i].reset();
                    if (frames[i]) {
                        last = slot(*frames[i]);
                        image = frames[i]->image;
                    }
                    // Advanced even when the source has ended, or the workers with later indexes
                    // would wait for ever.
                    ++next;
                    turn.notify_all();
                }
                // Done after the lock is released, so that several photos can be scaled at once.
                return image.empty() ? FaceDetector::ScaledPhoto{}
                                     : FaceDetector::ScalePhoto(image);
            });
        // The filled entries come first, so the first empty one ends the batch. When each returns
        // false, the rest of the batch is dropped although it was read and searched.
        for (std::size_t i = 0; i < count && frames[i]; ++i) {
            ++searched;
            if (!each(*frames[i], found[i])) return;
        }
    }
}

CapturedFrames CaptureEnrolmentFrames(CaptureSource& source, FaceSearch& search) {
    const double seconds = source.StatedSeconds() > 0 ? source.StatedSeconds() : kCaptureSeconds;
    FramePicker picker(seconds);
    CapturedFrames captured;
    SearchFrames(
        source, search, 1 / kEnrolFramesPerSecond, std::numeric_limits<int>::max(),
        [&](const CaptureFrame& frame, FaceDetector::PictureFaces& found) {
            // A camera has no end of its own, so the first frame past kCaptureSeconds stops the
            // search and is not counted.
            if (source.IsCamera() && frame.seconds > kCaptureSeconds) return false;
            ++captured.searched;
            if (found.faces.size() > 1) ++captured.severalFaces;
            if (found.faces.size() != 1) return true;
            ++captured.oneFace;
            FaceFrame face{frame, found.faces[0], Sharpness(found.picture, found.faces[0]), {}};
            // OutlineAndCut is given a copy, so the picture that was searched stays as it was.
            cv::Mat outlined = found.picture.clone();
            face.normalisedFace = FaceDetector::OutlineAndCut(outlined, found.faces, nullptr);
            picker.Offer(std::move(face));
            return true;
        });
    if (captured.searched == 0) {
        captured.problem =
            source.Problem().empty() ? source.Name() + " gives no frames" : source.Problem();
        return captured;
    }
    std::string problem;
    captured.frames = picker.Pick(problem);
    // Picked frames count as success even if the source failed on the way; its problem is added to
    // the message when there are none.
    if (!captured.frames.empty()) return captured;
    if (captured.oneFace == 0)
        captured.problem = captured.severalFaces > 0
                               ? "every frame of " + source.Name() +
                                     " with a face shows several faces; one person at a time"
                               : "No face was found in any frame of " + source.Name();
    else
        captured.problem = source.Name() + ": " + problem;
    if (!source.Problem().empty()) captured.problem += " (" + source.Problem() + ")";
    return captured;
}

// A video "in/clip.mp4" gives "clip"; "camera 0" gives "camera-0-" followed by 15 characters of
// time.
std::string CaptureStem(const CaptureSource& source) {
    if (!source.IsCamera()) return std::filesystem::path(source.Name()).stem().string();
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char time[32];
    std::strftime(time, sizeof time, "%Y%m%d-%H%M%S", &utc);
    std::string stem = source.Name();
    std::replace(stem.begin(), stem.end(), ' ', '-');
    return stem + "-" + time;
}

std::string WriteCapture(const CaptureFrame& frame, const std::filesystem::path& folder,
                         const std::string& stem, std::string& problem) {
    std::error_code error;
    // The error is not reported on its own: without the folder the write below fails and sets
    // problem.
    std::filesystem::create_directories(folder, error);
    const std::string path =
        (folder / (stem + "-frame" + std::to_string(frame.number) + ".png")).string();
    if (WriteImageFile(path, frame.image)) return path;
    problem = "Could not write " + path;
    return {};
}

std::vector<std::string> WriteCaptures(const std::vector<FaceFrame>& frames,
                                       const std::filesystem::path& folder, const std::string& stem,
                                       std::string& problem) {
    std::vector<std::string> paths;
    for (const FaceFrame& frame : frames) {
        std::string path = WriteCapture(frame.frame, folder, stem, problem);
        // Files written before the failure stay in the folder although no paths are returned.
        if (path.empty()) return {};
        paths.push_back(std::move(path));
    }
    return paths;
}
