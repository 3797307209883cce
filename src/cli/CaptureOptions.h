#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "face/CaptureSource.h"
#include "face/FaceTrain.h"
#include "face/FileLocations.h"

// The exit code of a capture that gave nothing to work on: the source could not be opened or
// read, or its frames showed no usable face.
inline constexpr int kCaptureFailed = 2;

// --video FILE and --camera N.
std::vector<OptionSpec> CaptureOptions();

// The source the options name, not yet opened; none when neither is given. Throws UsageError
// when both are, when positional arguments come with them, or when N is no camera index.
std::optional<CaptureSource> CaptureSourceOption(const CommandLine& args);

// The six photos of an enrolment from the source: the frames picked (CaptureEnrolmentFrames),
// written under the working folder's captures/ and reported one line each on standard error.
// None when the source gave no six such frames; standard error then says why. Throws
// CommandFailure when the cascade cannot be loaded or a frame cannot be written.
std::optional<std::array<std::string, CFaceTrain::kFaceCount>> CaptureSixFrames(
    CaptureSource& source, const FileLocations& locations);
