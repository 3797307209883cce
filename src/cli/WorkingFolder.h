#pragma once

#include "cli/CommandLine.h"
#include "db/DbConnection.h"
#include "face/FileLocations.h"

// The --data DIR option of the commands that work on enrolled persons.
OptionSpec DataOption();

// The locations in the working folder (--data DIR, default: the current folder), made absolute:
// face.db and images/ always lie there, whatever --cascade names; the cascade is --cascade PATH,
// else haarcascade_frontalface_alt.xml in the working folder. Throws UsageError when the working
// folder does not exist.
FileLocations WorkingLocations(const CommandLine& args);

// Opens the working folder's face.db for a command on enrolled persons and makes the folder fit
// for use (PersonStore::Open). False when there is no face.db, which is not created then.
// Throws CommandFailure when the folder cannot be used (its tables laid out otherwise, face.db
// missing or another gallery's while images/ holds persons' files).
bool OpenPersons(DbConnection& db, const FileLocations& locations);

// The one positional argument ID of the commands on one person: a whole number from 1; throws
// UsageError otherwise.
int PersonIdArgument(const CommandLine& args);
