#pragma once

#include "cli/CommandLine.h"
#include "face/FileLocations.h"

// The --data DIR option of the commands that work on enrolled persons.
OptionSpec DataOption();

// The locations in the working folder (--data DIR, default: the current folder), made absolute:
// face.db and images/ always lie there, whatever --cascade names; the cascade is --cascade PATH,
// else haarcascade_frontalface_alt.xml in the working folder. Throws UsageError when the working
// folder does not exist.
FileLocations WorkingLocations(const CommandLine& args);
