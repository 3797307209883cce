#include "recognition/MatchReport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct ReportCase {
    const char* name;
    PersonDetails details;
    MatchMethod method;
    std::string report;
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

class MatchReportTest : public testing::TestWithParam<ReportCase> {};

TEST_P(MatchReportTest, ReadsAsTheProgramWordsIt) {
    EXPECT_EQ(MatchReportText(GetParam().details, GetParam().method), GetParam().report);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MatchReportTest,
    testing::Values(
        ReportCase{"Eigen",
                   {"Grace", "1 Navy Way", "admiral", "COBOL"},
                   MatchMethod::Eigen,
                   " Face Found\n\n Name: Grace \n\n Address: 1 Navy Way \n\n Occupation: admiral "
                   "\n\n Extra Information: COBOL \n\n"},
        ReportCase{"EmptyDetailsKeepTheirLines",
                   {},
                   MatchMethod::Eigen,
                   " Face Found\n\n Name:  \n\n Address:  \n\n Occupation:  \n\n Extra "
                   "Information:  \n\n"},
        ReportCase{"LbpNamesTheMethod",
                   {"Grace", "a", "o", "i"},
                   MatchMethod::Lbp,
                   " Face Found\n\n Name: Grace \n\n Address: a \n\n Occupation: o \n\n Extra "
                   "Information: i \n\n Matched by local binary patterns \n\n"}),
    [](const testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

}  // namespace
