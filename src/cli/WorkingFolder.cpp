#include "cli/WorkingFolder.h"

#include <filesystem>

#include "persons/PersonStore.h"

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
    return LocationsInFolder(folder, cascade);
}

bool OpenPersons(DbConnection& db, const FileLocations& locations) {
    const std::string problem =
        PersonStore(db, locations.imagesPath).Open(locations.dbPath, PersonStore::IfMissing::Leave);
    if (!problem.empty()) throw CommandFailure(problem);
    return db.IsOpen();
}

int PersonIdArgument(const CommandLine& args) {
    if (args.Positional().size() != 1)
        throw UsageError("expected 1 person id, got " + std::to_string(args.Positional().size()));
    const std::string& text = args.Positional()[0];
    // Digits only, without a sign or a leading zero, and small enough for an id.
    if (text.empty() || text.size() > 9 || text[0] == '0' ||
        text.find_first_not_of("0123456789") != std::string::npos)
        throw UsageError("not a person id: " + text);
    return std::stoi(text);
}
