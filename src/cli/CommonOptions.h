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

// The details with each blank one replaced by the Training Zone's text; only the empty text is
// blank, spaces count.
PersonDetails WithDefaultTexts(PersonDetails details);

// Saves the trained person with the details (WithDefaultTexts) into face.db and images/ of the
// working folder. A database failure becomes the outcome's problem, naming face.db;
// shows nothing.
SaveOutcome SavePerson(CFaceTrain& trainer, const FileLocations& locations,
                       const PersonDetails& details);

// The enrolment of one person: LoadAndTrain, then SavePerson. The problem is what stopped the
// load or the save; shows nothing.
SaveOutcome EnrolPerson(const FileLocations& locations,
                        const std::array<std::string, CFaceTrain::kFaceCount>& photos,
                        const PersonDetails& details);
