#pragma once

#include <string>

#include "persons/PersonStore.h"
#include "recognition/MatchMethod.h"

// The report of the person a match named, in the program's own words: the four details and,
// for a method other than the default, the method. The Recognize dialog shows it in a message
// box; the command-line tool prints it.
std::string MatchReportText(const PersonDetails& details, MatchMethod method);
