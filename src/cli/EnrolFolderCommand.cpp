#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include <nlohmann/json.hpp>

#include "cli/CommonOptions.h"
#include "cli/JsonText.h"
#include "cli/SubCommand.h"
#include "cli/TerminalProgress.h"
#include "cli/WorkingFolder.h"
#include "face/FaceDetector.h"
#include "face/ImageFile.h"
#include "platform/Progress.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPhotoCount = CFaceTrain::kFaceCount;
constexpr const char* kDetailsFile = "details.json";

// One person's folder could not be enrolled; the text says why.
class PersonSkipped : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

bool IsPhotoName(const fs::path& file) {
    std::string ending = file.extension().string();
    std::transform(ending.begin(), ending.end(), ending.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    // Formats that ReadPhoto decodes.
    for (const char* photo :
         {".jpg", ".jpeg", ".png", ".bmp", ".tif", ".tiff", ".webp", ".pgm", ".ppm", ".pnm"})
        if (ending == photo) return true;
    return false;
}

bool IsHidden(const fs::path& entry) { return entry.filename().string().starts_with("."); }

// The entries of the folder that pass the test, in byte order of their names.
template <typename Test>
std::vector<fs::path> SortedEntries(const fs::path& folder, Test test) {
    std::vector<fs::path> entries;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (!IsHidden(it->path()) && test(*it)) entries.push_back(it->path());
    if (error) throw PersonSkipped("cannot list " + folder.string() + ": " + error.message());
    std::sort(entries.begin(), entries.end());
    return entries;
}

// The details of the person in the folder: details.json when there is one, else the folder's
// name alone. A key that is missing or empty gets the default text, as for enrol, except that
// a missing name is the folder's name.
PersonDetails ReadDetails(const fs::path& folder) {
    PersonDetails details{folder.filename().string(), {}, {}, {}};
    const fs::path file = folder / kDetailsFile;
    if (!fs::exists(file)) return details;
    std::ifstream in(file);
    if (!in) throw PersonSkipped(std::string(kDetailsFile) + ": " + std::strerror(errno));
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(in);
    } catch (const nlohmann::json::exception& error) {
        // The library's messages begin with its own tag in brackets; the rest says where.
        const std::string text = error.what();
        const std::size_t tag = text.find("] ");
        throw PersonSkipped(std::string(kDetailsFile) + ": " +
                            (tag == std::string::npos ? text : text.substr(tag + 2)));
    }
    if (!json.is_object())
        throw PersonSkipped(std::string(kDetailsFile) + ": expected an object of texts");
    for (const auto& [key, value] : json.items()) {
        std::string* detail = key == "name"         ? &details.name
                              : key == "address"    ? &details.address
                              : key == "occupation" ? &details.occupation
                              : key == "otherinfo"  ? &details.otherinfo
                                                    : nullptr;
        if (!detail)
            throw PersonSkipped(std::string(kDetailsFile) + ": unknown key \"" + key +
                                "\" (known: name, address, occupation, otherinfo)");
        if (!value.is_string())
            throw PersonSkipped(std::string(kDetailsFile) + ": \"" + key + "\" is not a text");
        *detail = value.get<std::string>();
    }
    return details;
}

// Why a photo that ReadPhoto refused cannot be read.
std::string UnreadableReason(const fs::path& photo) {
    std::FILE* file = std::fopen(photo.c_str(), "rb");
    if (!file) return std::strerror(errno);
    const bool empty = std::fgetc(file) == EOF;
    std::fclose(file);
    return empty ? "empty file" : "cannot be decoded (not a picture, damaged or truncated)";
}

struct PhotoOutcome {
    std::string status;  // "face", "no face" or "unreadable"
    std::string reason;  // why it is unreadable
};

// What the trainer's own pipeline finds in the photo.
PhotoOutcome ExaminePhoto(FaceDetector& detector, const fs::path& photo) {
    const cv::Mat loaded = ReadPhoto(photo.string());
    if (loaded.empty()) return {"unreadable", UnreadableReason(photo)};
    return {detector.FindFaces(CFaceTrain::ScaleImage(loaded)).empty() ? "no face" : "face", {}};
}

class Report {
public:
    Report(fs::path root, bool json) : m_root(std::move(root)), m_json(json) {}

    void Photo(const std::string& person, const fs::path& photo, const PhotoOutcome& outcome) {
        TerminalProgress::Clear();
        const std::string label = photo.lexically_relative(m_root).string();
        if (m_json) {
            std::cout << "{\"person\": " << JsonString(person)
                      << ", \"photo\": " << JsonString(label)
                      << ", \"status\": " << JsonString(outcome.status);
            if (!outcome.reason.empty())
                std::cout << ", \"reason\": " << JsonString(outcome.reason);
            std::cout << "}\n";
        } else if (outcome.status == "face") {
            std::cout << label << ": found a face\n";
        } else if (outcome.status == "no face") {
            std::cout << label << ": no face found\n";
        } else {
            std::cout << label << ": unreadable: " << outcome.reason << "\n";
        }
    }

    void Enrolled(const std::string& person, int id, const std::string& name) {
        TerminalProgress::Clear();
        if (m_json)
            std::cout << "{\"person\": " << JsonString(person) << ", \"id\": " << id
                      << ", \"name\": " << JsonString(name) << "}\n";
        else
            std::cout << person << ": enrolled as id " << id << "\n";
        std::cout.flush();
    }

    void Skipped(const std::string& person, const std::string& why) {
        TerminalProgress::Clear();
        if (m_json)
            std::cout << "{\"person\": " << JsonString(person)
                      << ", \"id\": null, \"skipped\": " << JsonString(why) << "}\n";
        else
            std::cout << person << ": skipped: " << why << "\n";
        std::cout.flush();
        ++m_skipped;
    }

    int SkippedCount() const { return m_skipped; }

private:
    fs::path m_root;
    bool m_json;
    int m_skipped = 0;
};

// Enrols the person of one folder, or says why not; every photo used gets a line first.
void EnrolFolder(const FileLocations& locations, FaceDetector& detector, const fs::path& folder,
                 Report& report) {
    const std::string person = folder.filename().string();
    std::vector<fs::path> photos;
    PersonDetails details;
    try {
        photos = SortedEntries(folder, [](const fs::directory_entry& entry) {
            return entry.is_regular_file() && IsPhotoName(entry.path());
        });
        if (photos.size() > kPhotoCount) photos.resize(kPhotoCount);
        details = ReadDetails(folder);
    } catch (const PersonSkipped& why) {
        report.Skipped(person, why.what());
        return;
    }

    // A full set is enrolled straight away; only one that failed, or a short one, is examined
    // photo by photo, so that the lines say what is wrong with each photo.
    std::string why;
    if (photos.size() == kPhotoCount) {
        std::array<std::string, kPhotoCount> paths;
        std::transform(photos.begin(), photos.end(), paths.begin(),
                       [](const fs::path& p) { return p.string(); });
        const SaveOutcome saved = EnrolPerson(locations, paths, details);
        if (saved.id != 0) {
            for (const fs::path& photo : photos) report.Photo(person, photo, {"face", {}});
            report.Enrolled(person, saved.id, WithDefaultTexts(details).name);
            return;
        }
        why = saved.problem;
    } else {
        why = "only " + std::to_string(photos.size()) + " photos, " + std::to_string(kPhotoCount) +
              " needed";
    }
    for (const fs::path& photo : photos) report.Photo(person, photo, ExaminePhoto(detector, photo));
    report.Skipped(person, why);
}

int RunEnrolFolder(const CommandLine& args) {
    if (args.Positional().size() != 1)
        throw UsageError("expected 1 folder, got " + std::to_string(args.Positional().size()));
    const fs::path root = args.Positional()[0];
    if (!fs::is_directory(root)) throw UsageError("no folder " + root.string());
    const FileLocations locations = WorkingLocations(args);

    FaceDetector detector;
    if (!detector.LoadCascade(locations.cascadePath)) {
        std::cerr << FaceDetector::kCascadeError << "\n";
        throw CommandFailure("cannot load the cascade " + locations.cascadePath);
    }
    std::vector<fs::path> folders;
    try {
        // The working folder's own images/ holds stored faces, not a person's photos.
        folders = SortedEntries(root, [&](const fs::directory_entry& e) {
            std::error_code error;
            return e.is_directory() && !fs::equivalent(e.path(), locations.imagesPath, error);
        });
    } catch (const PersonSkipped& error) {
        throw CommandFailure(error.what());
    }
    if (folders.empty()) throw CommandFailure("no person folders in " + root.string());

    Report report(root, args.Has("json"));
    ProgressScope progress("Enrolling " + std::to_string(folders.size()) + " persons");
    for (std::size_t done = 0; done < folders.size(); ++done) {
        progress.Report(done, folders.size());
        EnrolFolder(locations, detector, folders[done], report);
    }
    return report.SkippedCount() == 0 ? 0 : 1;
}

}  // namespace

SubCommand EnrolFolderCommand() {
    return {"enrol-folder",
            "DIR",
            "Enrols one person from each subfolder of DIR (in name order; names beginning\n"
            "with a dot and the working folder's images/ are left out), each on its own: a\n"
            "person who cannot be enrolled does not stop the others. Photos are the files\n"
            "ending in .jpg, .jpeg, .png, .bmp, .tif, .tiff, .webp, .pgm, .ppm or .pnm (any\n"
            "case); the first six in byte order of their names are used (so 10.jpg comes\n"
            "before 2.jpg), and other files are ignored. Running it twice enrols twice.\n"
            "The person's name is the subfolder's name, unless a details.json beside the photos\n"
            "gives the details: {\"name\": ..., \"address\": ..., \"occupation\": ...,\n"
            "\"otherinfo\": ...}, all texts, each optional; blank details get the Training\n"
            "Zone's default texts. A details.json that cannot be read skips the person.\n"
            "Prints one line per photo used (found a face, no face found, or unreadable with\n"
            "the reason) and one per person (enrolled as id N, or skipped with the reason).\n"
            "Exit code: 0 every person enrolled, 1 some were not (or DIR has no subfolder,\n"
            "or the cascade cannot be loaded), 2 a wrong command line.",
            {{"json", "",
              "print JSON lines instead: {person, photo, status[, reason]} per photo and\n"
              "                  {person, id, name} or {person, id: null, skipped} per person"},
             DataOption(),
             CascadeOption()},
            RunEnrolFolder};
}
