#include "recognition/MatchReport.h"

namespace {

// The method in plain words; the default one goes unsaid, as it always has.
std::string MethodLine(MatchMethod method) {
    switch (method) {
        case MatchMethod::Lbp:
            return " Matched by local binary patterns \n\n";
        case MatchMethod::Eigen:
            break;
    }
    return {};
}

}  // namespace

std::string MatchReportText(const PersonDetails& details, MatchMethod method) {
    return " Face Found\n\n Name: " + details.name + " \n\n Address: " + details.address +
           " \n\n Occupation: " + details.occupation +
           " \n\n Extra Information: " + details.otherinfo + " \n\n" + MethodLine(method);
}
