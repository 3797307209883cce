/*
 * Holds the steps shared by the sub-commands that enrol, from reading options to saving a person.
 * Photos are loaded and trained first, then compared with the persons already enrolled, then
 * saved; EnrolPerson runs that whole sequence, and a command that reports between the steps can
 * call them singly. Wrong input throws UsageError, whereas load and save problems come back as
 * text for the caller to show.
 */
#include "cli/CommonOptions.h"

#include <algorithm>
#include <system_error>

#include "cli/ShownText.h"
#include "cli/WorkingFolder.h"
#include "db/DbException.h"
#include "face/ImageFile.h"
#include "recognition/AlreadyEnrolled.h"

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
        throw UsageError("expected " + std::to_string(CFaceTrain::kFaceCount) + " photos, got " +
                         std::to_string(photos.size()));
    std::array<std::string, CFaceTrain::kFaceCount> paths;
    // std::copy does not check the room in the array; the size test above is what makes the photos
    // fit exactly.
    std::copy(photos.begin(), photos.end(), paths.begin());
    return paths;
}

std::string LoadAndTrain(CFaceTrain& trainer,
                         const std::array<std::string, CFaceTrain::kFaceCount>& photos) {
    std::string problem = trainer.LoadFaces(photos);
    // Training runs only on a complete load, so after a problem the trainer must not be passed on
    // to SavePerson.
    if (problem.empty()) trainer.Train(trainer.m_faces);
    return problem;
}

std::string DetailOption(const CommandLine& args, const std::string& option) {
    std::string value = args.Value(option);
    if (!IsUtf8(value))
        throw UsageError("--" + option + " is not valid UTF-8 text: " + ShownText(value));
    return value;
}

SaveOutcome SavePerson(CFaceTrain& trainer, const FileLocations& locations,
                       const PersonDetails& details) {
    // SaveTraining receives just the four texts, so the places to save to must be set on the
    // trainer beforehand.
    trainer.m_folder = locations.folder;
    trainer.m_dbPath = locations.dbPath;
    trainer.m_imagesPath = locations.imagesPath;
    const PersonDetails texts = WithDefaultTexts(details);
    try {
        return trainer.SaveTraining(texts.name, texts.address, texts.occupation, texts.otherinfo);
    } catch (const DbException& error) {
        // Id 0 is how callers recognise that nobody was saved; the text beside it is the reason.
        return {0, DatabaseFailureText(locations.dbPath, error)};
    }
}

// The faces are not a parameter: they are read from the global g_colourFaces, so LoadAndTrain must
// have succeeded for this person first. The match gives an id, and a second look into the store
// gives the name. If the store does not open then, the id is still returned with an empty name, so
// test the id and not the name.
Duplicate FindDuplicate(const FileLocations& locations) {
    try {
        Duplicate duplicate{AlreadyEnrolledAs(locations, g_colourFaces), {}};
        if (duplicate.id != 0) {
            DbConnection db;
            PersonStore store(db, locations.imagesPath);
            if (store.Open(locations.dbPath, PersonStore::IfMissing::Leave).empty())
                duplicate.name = store.FindPerson(duplicate.id).value_or(PersonRow{}).details.name;
        }
        return duplicate;
    } catch (const DbException&) {
        return {};
    }
}

std::string DuplicateText(const Duplicate& duplicate) {
    return "the faces already match person " + std::to_string(duplicate.id) + " (" +
           ShownText(duplicate.name) + ")";
}

OptionSpec NoDuplicatesOption() {
    return {"no-duplicates", "",
            "do not enrol a person whose faces already match an enrolled person"};
}

SaveOutcome EnrolPerson(const FileLocations& locations,
                        const std::array<std::string, CFaceTrain::kFaceCount>& photos,
                        const PersonDetails& details, bool refuseDuplicates, Duplicate& duplicate) {
    CFaceTrain trainer(locations.cascadePath);
    // Returning here leaves duplicate as the caller passed it in, so pass a fresh one for each
    // person.
    if (std::string problem = LoadAndTrain(trainer, photos); !problem.empty())
        return {0, std::move(problem)};
    // Must come before SavePerson: once saved, the new person would be among those compared and
    // could match themselves.
    duplicate = FindDuplicate(locations);
    // The id stays set in duplicate, which lets the caller tell a refusal from photos that failed
    // to load.
    if (refuseDuplicates && duplicate.id != 0) return {0, DuplicateText(duplicate)};
    return SavePerson(trainer, locations, details);
}
