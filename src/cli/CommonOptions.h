#pragma once

#include <filesystem>
#include <string>

#include <opencv2/core.hpp>

#include "cli/CommandLine.h"
#include "face/FaceTrain.h"
#include "face/FileLocations.h"
#include "persons/PersonStore.h"

// Options and steps that several sub-commands share.
OptionSpec CascadeOption();
OptionSpec OutOption(const std::string& help);

// The cascade file: --cascade PATH, else haarcascade_frontalface_alt.xml in the current folder;
// made absolute either way, as the program keeps it.
std::string CascadePath(const CommandLine& args);

// The --out folder, created when missing; empty when the option was not given.
std::filesystem::path OutFolder(const CommandLine& args);

// Writes an image file, throwing CommandFailure when it cannot.
void WriteImage(const std::filesystem::path& path, const cv::Mat& image);

// The six photo paths of the positional arguments; UsageError unless there are exactly six.
std::array<std::string, CFaceTrain::kFaceCount> SixPhotos(const CommandLine& args);

// Loads the six photos into the trainer and trains it. Returns what stopped the load, empty when
// the trainer is trained; shows nothing.
std::string LoadAndTrain(CFaceTrain& trainer,
                         const std::array<std::string, CFaceTrain::kFaceCount>& photos);

// The value of a detail option (--name, --address, --occupation, --info), empty when not given;
// UsageError when it is no valid UTF-8 text, so that what is stored is what every output shows.
std::string DetailOption(const CommandLine& args, const std::string& option);

// Saves the trained person with the details (WithDefaultTexts) into face.db and images/ of the
// working folder. A database failure becomes the outcome's problem, naming face.db;
// shows nothing.
SaveOutcome SavePerson(CFaceTrain& trainer, const FileLocations& locations,
                       const PersonDetails& details);

// An enrolled person whose faces the new person's already match (AlreadyEnrolledAs).
struct Duplicate {
    int id = 0;  // 0: none
    std::string name;
};

// The enrolled person the trained faces (g_colourFaces) already match in the working folder;
// none when nobody does, or when face.db cannot be used (saving then says why).
Duplicate FindDuplicate(const FileLocations& locations);
// What is said of the duplicate: "the faces already match person 3 (Grace)".
std::string DuplicateText(const Duplicate& duplicate);
// The option that refuses to enrol a person whose faces already match an enrolled person.
OptionSpec NoDuplicatesOption();

// The enrolment of one person: LoadAndTrain, FindDuplicate (into duplicate), then SavePerson,
// unless refuseDuplicates and a duplicate was found (then nothing is saved and the problem is
// DuplicateText). The problem is what stopped the load or the save; shows nothing.
SaveOutcome EnrolPerson(const FileLocations& locations,
                        const std::array<std::string, CFaceTrain::kFaceCount>& photos,
                        const PersonDetails& details, bool refuseDuplicates, Duplicate& duplicate);
