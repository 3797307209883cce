#pragma once

#include <filesystem>
#include <string>

#include <opencv2/core.hpp>

#include "cli/CommandLine.h"
#include "face/facetrain.h"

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
