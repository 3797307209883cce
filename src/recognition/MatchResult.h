#pragma once

#include <string>
#include <vector>

#include "recognition/MatchScore.h"

// What one matching run found: the best person (0 when nobody matched) and how each enrolled
// person fared, in row order.
struct MatchResult {
    struct Person {
        int id = 0;
        double score = 0.0;
        std::string skipped;  // why the person could not be compared; empty when compared
        // lbp: the estimated share of strangers' photos whose best score in this gallery is
        // below this score (LbpDecision::StrangerShare): how unlike a stranger this is. 1 for
        // the eigen method, which does not estimate it.
        double strangerShare = 1.0;
    };

    int bestId = 0;
    double bestScore = kNoMatchScore;
    // lbp: another person whose score was also below the threshold, the nearer of them (a
    // look-alike, or the same person enrolled twice); 0 when none.
    int nearlyAsCloseId = 0;
    std::vector<Person> persons;
    // The operator cancelled the run: nobody is reported and persons is empty.
    bool cancelled = false;
    // Persons whose stored faces were read from their files in this run; the others' came from
    // what recognition keeps (in memory or in the cache file).
    int rebuilt = 0;
};
