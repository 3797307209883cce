/*
 * Sorts an estimated share of strangers into three bands by strict upper bounds, so exactly 0.001
 * is Medium and exactly 0.005 is Low.
 */
#include "recognition/Certainty.h"

Certainty CertaintyOf(double strangerShare) {
    if (strangerShare < kHighCertaintyShare) return Certainty::High;
    if (strangerShare < kMediumCertaintyShare) return Certainty::Medium;
    return Certainty::Low;
}

std::string CertaintyWord(Certainty certainty) {
    switch (certainty) {
        case Certainty::High:
            return "high";
        case Certainty::Medium:
            return "medium";
        case Certainty::Low:
            break;
    }
    return "low";
}
