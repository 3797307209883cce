/*
 * Builds the report as one string of sections that each end in a blank line. The overload taking a
 * store looks up the persons, fills an LbpReportLines from the match result and passes both to the
 * other overload. That one writes the four details first and leaves the method's own lines to
 * MethodLines, which come last.
 */
#include "recognition/MatchReport.h"

#include <algorithm>

#include "recognition/Certainty.h"

namespace {

// The method in plain words; the default one goes unsaid, as it always has.
std::string MethodLines(MatchMethod method, const LbpReportLines& lbp) {
    switch (method) {
        case MatchMethod::Lbp: {
            std::string lines = " Matched by local binary patterns \n\n Certainty: " +
                                CertaintyWord(CertaintyOf(lbp.strangerShare)) + " \n\n";
            if (lbp.nearlyAsCloseId != 0)
                lines += " Nearly as close: " + lbp.nearlyAsCloseName + " (person " +
                         std::to_string(lbp.nearlyAsCloseId) + ") \n\n";
            return lines;
        }
        case MatchMethod::Eigen:
            break;
    }
    return {};
}

// An id the store does not find gives the name of a default PersonRow instead of failing.
std::string NameOf(PersonStore& store, int id) {
    return store.FindPerson(id).value_or(PersonRow{}).details.name;
}

}  // namespace

std::string MatchReportText(const PersonDetails& details, MatchMethod method,
                            const LbpReportLines& lbp) {
    return " Face Found\n\n Name: " + details.name + " \n\n Address: " + details.address +
           " \n\n Occupation: " + details.occupation +
           " \n\n Extra Information: " + details.otherinfo + " \n\n" + MethodLines(method, lbp);
}

std::string MatchReportText(PersonStore& store, const MatchResult& result, MatchMethod method) {
    LbpReportLines lbp;
    const auto best =
        std::find_if(result.persons.begin(), result.persons.end(),
                     [&](const MatchResult::Person& p) { return p.id == result.bestId; });
    // When bestId has no entry in persons, the share keeps its default of 1.
    if (best != result.persons.end()) lbp.strangerShare = best->strangerShare;
    lbp.nearlyAsCloseId = result.nearlyAsCloseId;
    if (lbp.nearlyAsCloseId != 0) lbp.nearlyAsCloseName = NameOf(store, lbp.nearlyAsCloseId);
    return MatchReportText(store.FindPerson(result.bestId).value_or(PersonRow{}).details, method,
                           lbp);
}
