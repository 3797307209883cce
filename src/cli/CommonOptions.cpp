#include "cli/CommonOptions.h"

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
