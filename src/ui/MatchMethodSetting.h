#pragma once

#include "recognition/MatchMethod.h"

// The matcher the operator chose in the desktop program, kept between runs in the user's Qt
// settings (~/.config/Orvanta/Orvanta.conf, key recognition/method). Anything unknown there
// reads as the eigenface score.
MatchMethod LoadMatchMethod();
void SaveMatchMethod(MatchMethod method);
