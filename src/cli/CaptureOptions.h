#pragma once

#include <optional>
#include <vector>

#include "cli/CommandLine.h"
#include "face/CaptureSource.h"
#include "face/FileLocations.h"
#include "persons/PersonStore.h"

// The exit code of a capture that gave nothing to work on: the source could not be opened or
// read, or its frames showed no usable face.
inline constexpr int kCaptureFailed = 2;

// --video FILE and --camera N.
std::vector<OptionSpec> CaptureOptions();

// The source the options name, not yet opened; none when neither is given. Throws UsageError
// when both are, when positional arguments come with them, or when N is no camera index.
std::optional<CaptureSource> CaptureSourceOption(const CommandLine& args);

// The enrolment from the source: the six frames picked (CaptureEnrolmentFrames) are written under
// the working folder's captures/, reported one line each on standard error, then loaded, trained
// and saved as the enrol command does with photos. The exit code: 0 with the new id printed,
// kCaptureFailed when the capture gave no six frames (the reason on standard error), 1 when
// nothing was saved.
int EnrolFromCapture(CaptureSource& source, const FileLocations& locations,
                     const PersonDetails& details);
