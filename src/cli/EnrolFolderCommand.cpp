#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "cli/CommonOptions.h"
#include "cli/JsonText.h"
#include "cli/ShownText.h"
#include "cli/SubCommand.h"
#include "cli/TerminalProgress.h"
#include "cli/WorkingFolder.h"
#include "face/FaceDetector.h"
#include "face/ImageFile.h"
#include "face/RegularFile.h"
#include "platform/PhotoEndings.h"
#include "platform/Progress.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPhotoCount = CFaceTrain::kFaceCount;
constexpr const char* kDetailsFile = "details.json";
// Four short texts need far less; the bound only keeps a huge or endless file from being read.
constexpr std::uintmax_t kMaxDetailsBytes = 4 << 20;

// One person's folder could not be enrolled; the text says why.
class PersonSkipped : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

bool IsPhotoName(const fs::path& file) {
    std::string ending = file.extension().string();
    std::transform(ending.begin(), ending.end(), ending.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return std::any_of(kPhotoEndings.begin(), kPhotoEndings.end(), [&](const PhotoEnding& photo) {
        return photo.common && ending == photo.ending;
    });
}

// ".jpg, .jpeg, ... or .pnm"
std::string PhotoEndingsText() {
    std::vector<std::string_view> endings;
    for (const PhotoEnding& photo : kPhotoEndings)
        if (photo.common) endings.push_back(photo.ending);
    std::string text;
    for (std::size_t i = 0; i < endings.size(); ++i)
        text += (i == 0 ? "" : i + 1 == endings.size() ? " or " : ", ") + std::string(endings[i]);
    return text;
}

bool IsHidden(const fs::path& entry) { return entry.filename().string().starts_with("."); }

// The entry's type, links followed: not_found for a link to nowhere, none when the type cannot
// be found out (a link that loops, a folder that may not be searched).
fs::file_type TypeOf(const fs::directory_entry& entry) {
    std::error_code error;
    return entry.status(error).type();
}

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

std::string DetailsProblem(const std::string& what) {
    return std::string(kDetailsFile) + ": " + what;
}

// The details.json of the folder, parsed; null when the folder has none.
nlohmann::json DetailsJson(const fs::path& folder) {
    const fs::path file = folder / kDetailsFile;
    std::vector<unsigned char> bytes;
    if (const std::error_code error = ReadRegularFile(file, kMaxDetailsBytes, bytes)) {
        // Only a name that is not there at all means no details; a link to nowhere is shown.
        std::error_code none;
        if (error == std::errc::no_such_file_or_directory &&
            fs::symlink_status(file, none).type() == fs::file_type::not_found)
            return nullptr;
        throw PersonSkipped(DetailsProblem(error.message()));
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!IsUtf8(text)) throw PersonSkipped(DetailsProblem("not valid UTF-8 text"));
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& error) {
        // The library's messages begin with its own tag in brackets; the rest says where.
        const std::string message = error.what();
        const std::size_t tag = message.find("] ");
        throw PersonSkipped(
            DetailsProblem(tag == std::string::npos ? message : message.substr(tag + 2)));
    }
}

// The details of the person in the folder: details.json when there is one, else the folder's
// name alone. A key that is missing or empty gets the default text, as for enrol, except that
// a missing name is the folder's name, which must then be valid UTF-8.
PersonDetails ReadDetails(const fs::path& folder) {
    PersonDetails details{folder.filename().string(), {}, {}, {}};
    const nlohmann::json json = DetailsJson(folder);
    if (!json.is_null() && !json.is_object())
        throw PersonSkipped(DetailsProblem("expected an object of texts"));
    bool named = false;
    for (const auto& [key, value] : json.items()) {
        std::string* detail = key == "name"         ? &details.name
                              : key == "address"    ? &details.address
                              : key == "occupation" ? &details.occupation
                              : key == "otherinfo"  ? &details.otherinfo
                                                    : nullptr;
        if (!detail)
            throw PersonSkipped(DetailsProblem("unknown key \"" + key +
                                               "\" (known: name, address, occupation, otherinfo)"));
        if (!value.is_string())
            throw PersonSkipped(DetailsProblem("\"" + key + "\" is not a text"));
        *detail = value.get<std::string>();
        // The database keeps a text up to its first NUL: the rest would be lost unseen.
        if (detail->find('\0') != std::string::npos)
            throw PersonSkipped(DetailsProblem("\"" + key + "\" holds a NUL character (\\u0000)"));
        named = named || detail == &details.name;
    }
    if (!named && !IsUtf8(details.name))
        throw PersonSkipped("the folder's name is not valid UTF-8: give the name in " +
                            std::string(kDetailsFile));
    return details;
}

struct PhotoOutcome {
    std::string status;  // "face", "no face" or "unreadable"
    std::string reason;  // why it is unreadable
};

// What the trainer's own pipeline finds in the photo.
PhotoOutcome ExaminePhoto(FaceDetector& detector, const fs::path& photo) {
    std::string problem;
    const cv::Mat loaded = ReadPhoto(photo.string(), problem);
    if (loaded.empty()) return {"unreadable", problem};
    return {detector.FindFaces(FaceDetector::ScalePhoto(loaded)).faces.empty() ? "no face" : "face",
            {}};
}

// The JSON field of an enrolled person the faces already match; none when there is none.
std::string DuplicateJson(const Duplicate& duplicate) {
    if (duplicate.id == 0) return {};
    return ", \"duplicateOf\": {\"id\": " + std::to_string(duplicate.id) +
           ", \"name\": " + JsonString(duplicate.name) + "}";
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
            std::cout << ShownText(label) << ": found a face\n";
        } else if (outcome.status == "no face") {
            std::cout << ShownText(label) << ": no face found\n";
        } else {
            std::cout << ShownText(label) << ": unreadable: " << ShownText(outcome.reason) << "\n";
        }
    }

    void Enrolled(const std::string& person, int id, const std::string& name,
                  const Duplicate& duplicate) {
        TerminalProgress::Clear();
        if (duplicate.id != 0)
            std::cerr << ShownText(person) << ": " << DuplicateText(duplicate)
                      << ": enrolled all the same\n";
        if (m_json)
            std::cout << "{\"person\": " << JsonString(person) << ", \"id\": " << id
                      << ", \"name\": " << JsonString(name) << DuplicateJson(duplicate) << "}\n";
        else
            std::cout << ShownText(person) << ": enrolled as id " << id << "\n";
        std::cout.flush();
    }

    void Skipped(const std::string& person, const std::string& why,
                 const Duplicate& duplicate = {}) {
        TerminalProgress::Clear();
        if (m_json)
            std::cout << "{\"person\": " << JsonString(person)
                      << ", \"id\": null, \"skipped\": " << JsonString(why)
                      << DuplicateJson(duplicate) << "}\n";
        else
            std::cout << ShownText(person) << ": skipped: " << ShownText(why) << "\n";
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
                 bool refuseDuplicates, Report& report) {
    const std::string person = folder.filename().string();
    std::vector<fs::path> photos;
    PersonDetails details;
    try {
        // Whatever bears a photo's name is a photo, so that one that cannot be read (a pipe, a
        // link that loops) is reported rather than passed over.
        photos = SortedEntries(folder, [](const fs::directory_entry& entry) {
            return IsPhotoName(entry.path()) && TypeOf(entry) != fs::file_type::directory;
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
        Duplicate duplicate;
        const SaveOutcome saved =
            EnrolPerson(locations, paths, details, refuseDuplicates, duplicate);
        if (saved.id != 0 || duplicate.id != 0) {
            // A refused duplicate's photos all showed a face: only its reason is told.
            for (const fs::path& photo : photos) report.Photo(person, photo, {"face", {}});
            if (saved.id != 0)
                report.Enrolled(person, saved.id, WithDefaultTexts(details).name, duplicate);
            else
                report.Skipped(person, saved.problem, duplicate);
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
    std::error_code rootError;
    if (!fs::is_directory(root, rootError)) throw UsageError("no folder " + root.string());
    const FileLocations locations = WorkingLocations(args);

    FaceDetector detector;
    if (!detector.LoadCascade(locations.cascadePath)) {
        std::cerr << FaceDetector::kCascadeError << "\n";
        throw CommandFailure("cannot load the cascade " + locations.cascadePath);
    }
    std::vector<fs::path> folders;
    try {
        // The working folder's own images/ holds stored faces, not a person's photos. An entry
        // whose type cannot be found out may be meant as a person: it is skipped with the reason.
        folders = SortedEntries(root, [&](const fs::directory_entry& e) {
            const fs::file_type type = TypeOf(e);
            std::error_code error;
            return type == fs::file_type::none ||
                   (type == fs::file_type::directory &&
                    !fs::equivalent(e.path(), locations.imagesPath, error));
        });
    } catch (const PersonSkipped& error) {
        throw CommandFailure(error.what());
    }
    if (folders.empty()) throw CommandFailure("no person folders in " + root.string());

    Report report(root, args.Has("json"));
    ProgressScope progress("Enrolling " + std::to_string(folders.size()) + " persons");
    for (std::size_t done = 0; done < folders.size(); ++done) {
        progress.Report(done, folders.size());
        try {
            EnrolFolder(locations, detector, folders[done], args.Has("no-duplicates"), report);
        } catch (const std::exception& unexpected) {
            // Whatever one person's folder holds, the others are still enrolled.
            report.Skipped(folders[done].filename().string(), unexpected.what());
        }
    }
    return report.SkippedCount() == 0 ? 0 : 1;
}

}  // namespace

SubCommand EnrolFolderCommand() {
    return {
        "enrol-folder",
        "DIR",
        "Enrols one person from each subfolder of DIR (in name order; names beginning\n"
        "with a dot and the working folder's images/ are left out), each on its own: a\n"
        "person who cannot be enrolled does not stop the others. Photos are the files\n"
        "ending in " +
            PhotoEndingsText() +
            " (any\n"
            "case); the first six in byte order of their names are used (so 10.jpg comes\n"
            "before 2.jpg), and other files are ignored. Running it twice enrols twice.\n"
            "The person's name is the subfolder's name, unless a details.json beside the photos\n"
            "gives the details: {\"name\": ..., \"address\": ..., \"occupation\": ...,\n"
            "\"otherinfo\": ...}, all texts, each optional; blank details get the Training\n"
            "Zone's default texts. A details.json that cannot be read skips the person (one\n"
            "that is not a regular file, over 4 MB, not UTF-8 or has a NUL in a text), as does\n"
            "a folder whose name is not UTF-8 and that gives no name in details.json.\n"
            "Prints one line per photo used (found a face, no face found, or unreadable with\n"
            "the reason) and one per person (enrolled as id N, or skipped with the reason).\n"
            "A person whose faces mostly match an enrolled one (as for enrol) is enrolled\n"
            "with a warning on standard error naming that person, or skipped with that reason\n"
            "under --no-duplicates.\n"
            "Exit code: 0 every person enrolled, 1 some were not (or DIR has no subfolder,\n"
            "or the cascade cannot be loaded), 2 a wrong command line or a report that could\n"
            "not be written.",
        {{"json", "",
          "print JSON lines instead: {person, photo, status[, reason]} per photo and\n"
          "                  {person, id, name} or {person, id: null, skipped} per person,\n"
          "                  with duplicateOf {id, name} when the faces already match an\n"
          "                  enrolled person"},
         NoDuplicatesOption(),
         DataOption(),
         CascadeOption()},
        RunEnrolFolder};
}
