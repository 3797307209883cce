#pragma once

#include <optional>
#include <string>

#include "platform/Menu.h"
#include "recognition/MatchMethod.h"

// The matcher the operator chose in the desktop program, kept between runs in the user's Qt
// settings (~/.config/Orvanta/Orvanta.conf, key recognition/method). Anything unknown there
// reads as the eigenface score.
MatchMethod LoadMatchMethod();
void SaveMatchMethod(MatchMethod method);

// The matchers' system-menu entries, the same in the main dialog and the Recognize dialog: a
// separator, then one entry per matcher, the chosen one checked.
void AppendMatchMethodEntries(CMenu& menu, MatchMethod chosen);
// Checks the entry of the matcher and unchecks the others.
void CheckMatchMethodEntry(CMenu& menu, MatchMethod chosen);
// The matcher whose entry has this command id, or nothing.
std::optional<MatchMethod> MatchMethodOfCommand(unsigned id);
