#pragma once

#include <filesystem>
#include <string>

#include <opencv2/core.hpp>

#include "cli/CommandLine.h"

// Options that several sub-commands share.
OptionSpec CascadeOption();
OptionSpec OutOption(const std::string& help);

// The cascade file: --cascade PATH, else haarcascade_frontalface_alt.xml in the current folder;
// made absolute either way, as the program keeps it.
std::string CascadePath(const CommandLine& args);

// The --out folder, created when missing; empty when the option was not given.
std::filesystem::path OutFolder(const CommandLine& args);

// Writes an image file, throwing CommandFailure when it cannot.
void WriteImage(const std::filesystem::path& path, const cv::Mat& image);
