#pragma once

#include <filesystem>
#include <string>

#include <opencv2/core.hpp>

#include "cli/CommandLine.h"
#include "face/FileLocations.h"
#include "face/facetrain.h"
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

// Loads the six photos into the trainer and trains it; CommandFailure when they cannot be loaded
// (the trainer has told the operator why).
void LoadAndTrain(CFaceTrain& trainer,
                  const std::array<std::string, CFaceTrain::kFaceCount>& photos);

// The value of a detail option (--name, --address, --occupation, --info), empty when not given;
// UsageError when it is no valid UTF-8 text, so that what is stored is what every output shows.
std::string DetailOption(const CommandLine& args, const std::string& option);

// The details with each blank one replaced by the Training Zone's text; only the empty text is
// blank, spaces count.
PersonDetails WithDefaultTexts(PersonDetails details);

// An enrolled person whose faces the new person's already match (AlreadyEnrolledAs).
struct Duplicate {
    int id = 0;  // 0: none
    std::string name;
};

// The enrolment of one person, as the enrol command does it: loads and trains the six photos,
// looks for an enrolled person the faces already match (duplicate), then saves them with the
// details (WithDefaultTexts) into the working folder, unless refuseDuplicates and one was found.
// Returns the new id, or 0 when nothing was saved; CommandFailure when the photos could not be
// loaded. The operator has been told why through the message box, except of a refused duplicate,
// which the caller tells.
int EnrolPerson(const FileLocations& locations,
                const std::array<std::string, CFaceTrain::kFaceCount>& photos,
                const PersonDetails& details, bool refuseDuplicates, Duplicate& duplicate);
// The option that refuses to enrol a person whose faces already match an enrolled person.
OptionSpec NoDuplicatesOption();
// What is said of the duplicate: "the faces already match person 3 (Grace)".
std::string DuplicateText(const Duplicate& duplicate);
