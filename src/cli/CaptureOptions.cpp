/*
 * Turns --video or --camera into six photo files that can be enrolled like photos named on the
 * command line. CaptureSourceOption decides which source is meant without opening it.
 * CaptureSixFrames then loads the cascade, opens the source, has the frames picked and writes them
 * to disk. A wrong command line, a bad cascade or a failed write throws, while a source that
 * yields nothing usable has its reason printed and gives none.
 */
#include "cli/CaptureOptions.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "cli/CommandLine.h"
#include "face/CaptureFaces.h"
#include "face/FaceSearch.h"

namespace {

// The whole text must be the number: "1x" parses as 1 but stops before its end, so it is refused,
// as are empty text, "-1" and a value too large for int.
int CameraIndex(const std::string& text) {
    int index = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
    if (error != std::errc() || end != text.data() + text.size() || index < 0)
        throw UsageError("--camera needs a camera index of 0 or more, got \"" + text + "\"");
    return index;
}

}  // namespace

std::vector<OptionSpec> CaptureOptions() {
    return {{"video", "FILE", "take the frames from a video file instead of photos"},
            {"camera", "N", "take the frames from camera N (0 is the first) instead of photos"}};
}

std::optional<CaptureSource> CaptureSourceOption(const CommandLine& args) {
    const bool video = args.Has("video"), camera = args.Has("camera");
    // None is no error here: it tells the caller to take the photos from the positional arguments.
    if (!video && !camera) return std::nullopt;
    if (video && camera) throw UsageError("give --video or --camera, not both");
    if (!args.Positional().empty())
        throw UsageError("no photos with --" + std::string(video ? "video" : "camera"));
    return video ? CaptureSource::VideoFile(args.Value("video"))
                 : CaptureSource::Camera(CameraIndex(args.Value("camera")));
}

std::optional<std::array<std::string, CFaceTrain::kFaceCount>> CaptureSixFrames(
    CaptureSource& source, const FileLocations& locations) {
    FaceSearch search;
    if (!search.Load(FaceDetector::ReadCascadeFile(locations.cascadePath)))
        throw CommandFailure(FaceDetector::kCascadeError);
    if (const std::string problem = source.Open(); !problem.empty()) {
        std::cerr << problem << "\n";
        return std::nullopt;
    }
    const CapturedFrames captured = CaptureEnrolmentFrames(source, search);
    if (captured.frames.empty()) {
        std::cerr << captured.problem << "\n";
        return std::nullopt;
    }
    std::string problem;
    const std::vector<std::string> paths =
        WriteCaptures(captured.frames, std::filesystem::path(locations.folder) / "captures",
                      CaptureStem(source), problem);
    if (paths.empty()) throw CommandFailure(problem);
    std::array<std::string, CFaceTrain::kFaceCount> photos;
    // Both frames and paths are indexed up to six with no size check of their own. This relies on
    // CaptureEnrolmentFrames giving no frames or all six, and on WriteCaptures returning one path
    // per frame in the same order.
    for (std::size_t i = 0; i < photos.size(); ++i) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.2f", captured.frames[i].frame.seconds);
        std::cerr << "took frame " << captured.frames[i].frame.number << " at " << seconds
                  << " s: " << paths[i] << "\n";
        photos[i] = paths[i];
    }
    return photos;
}
