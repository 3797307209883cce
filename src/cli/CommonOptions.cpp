#include "cli/CommonOptions.h"

#include <algorithm>
#include <system_error>

#include "face/FileLocations.h"
#include "face/ImageFile.h"

OptionSpec CascadeOption() {
    return {"cascade", "PATH",
            "the face cascade (default: ./" + std::string(kCascadeFileName) + ")"};
}

OptionSpec OutOption(const std::string& help) { return {"out", "DIR", help}; }

std::string CascadePath(const CommandLine& args) {
    return std::filesystem::absolute(args.Value("cascade", kCascadeFileName)).string();
}

std::filesystem::path OutFolder(const CommandLine& args) {
    if (!args.Has("out")) return {};
    const std::filesystem::path folder = args.Value("out");
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) throw CommandFailure("cannot create " + folder.string() + ": " + error.message());
    return folder;
}

void WriteImage(const std::filesystem::path& path, const cv::Mat& image) {
    if (!WriteImageFile(path.string(), image))
        throw CommandFailure("cannot write " + path.string());
}

std::array<std::string, CFaceTrain::kFaceCount> SixPhotos(const CommandLine& args) {
    const std::vector<std::string>& photos = args.Positional();
    if (photos.size() != CFaceTrain::kFaceCount)
        throw UsageError("expected 6 photos, got " + std::to_string(photos.size()));
    std::array<std::string, CFaceTrain::kFaceCount> paths;
    std::copy(photos.begin(), photos.end(), paths.begin());
    return paths;
}

void LoadAndTrain(CFaceTrain& trainer,
                  const std::array<std::string, CFaceTrain::kFaceCount>& photos) {
    if (!trainer.LoadFaces(photos)) throw CommandFailure("the six photos could not be loaded");
    trainer.Train(trainer.m_faces);
}
