#include "recognition/MatchReport.h"

std::string MatchReportText(const PersonDetails& details, MatchMethod method) {
    return " Face Found\n\n Name: " + details.name + " \n\n Address: " + details.address +
           " \n\n Occupation: " + details.occupation +
           " \n\n Extra Information: " + details.otherinfo + " \n\n" +
           (method == MatchMethod::Eigen ? ""
                                         : " Matched by: " + MatchMethodName(method) + " \n\n");
}
