#include "cli/WorkingFolder.h"

#include <filesystem>

OptionSpec DataOption() {
    return {"data", "DIR", "working folder with face.db and images/ (default: .)"};
}

FileLocations WorkingLocations(const CommandLine& args) {
    const std::string data = args.Value("data", ".");
    if (!std::filesystem::is_directory(data)) throw UsageError("no folder " + data);
    // Built from the folder itself, not by taking the file name out of a cascade path, so that
    // a cascade elsewhere cannot move the database.
    const std::string folder = (std::filesystem::absolute(data) / "").lexically_normal().string();
    const std::string cascade = args.Has("cascade")
                                    ? std::filesystem::absolute(args.Value("cascade")).string()
                                    : folder + kCascadeFileName;
    return {cascade, folder, folder + "face.db", folder + "images/"};
}
