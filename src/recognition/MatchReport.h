#pragma once

#include <string>

#include "persons/PersonStore.h"
#include "recognition/MatchMethod.h"
#include "recognition/MatchResult.h"

// What the lbp method adds to its report: how sure it is (Certainty.h) and the other enrolled
// person who came nearly as close (a look-alike, or the same person enrolled twice).
struct LbpReportLines {
    double strangerShare = 1.0;
    int nearlyAsCloseId = 0;  // 0: nobody else came near
    std::string nearlyAsCloseName;
};

// The report of the person a match named, in the program's own words: the four details and,
// for a method other than the default, the method; for lbp then the certainty and the person
// nearly as close. The Recognize dialog shows it in a message box; the command-line tool prints
// it.
std::string MatchReportText(const PersonDetails& details, MatchMethod method,
                            const LbpReportLines& lbp = {});
// The same for the person result names (result.bestId != 0), its details and the nearly-as-close
// person's name read from store.
std::string MatchReportText(PersonStore& store, const MatchResult& result, MatchMethod method);
