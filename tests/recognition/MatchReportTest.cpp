/*
 * Compares the recognition report, and the certainty word it may carry, with texts written out in
 * tables of cases. The first suite passes a person's details, the method and the lbp lines to
 * MatchReportText and expects the whole text back. The second takes a stranger share through
 * CertaintyOf and CertaintyWord, the scale behind the "high" and "medium" of the lbp reports.
 */
#include "recognition/Certainty.h"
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
    // Share, look-alike's id and look-alike's name, in that order. The default lets eigen cases
    // leave them out. A share of 0.0002 reads as high certainty; 0.004 with id 7 reads as medium
    // and adds the "Nearly as close" line, which the case with id 0 does not have.
    LbpReportLines lbp = {};
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the type's namespace;
// without it a failure would show the case as raw bytes.
void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

class MatchReportTest : public testing::TestWithParam<ReportCase> {};

TEST_P(MatchReportTest, ReadsAsTheProgramWordsIt) {
    // The whole string is compared, so the space before each line break and the order of the lines
    // count as much as the words.
    EXPECT_EQ(MatchReportText(GetParam().details, GetParam().method, GetParam().lbp),
              GetParam().report);
}

// The case names become part of the test names, so they must be unique and hold letters and digits
// alone.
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
                   "Information: i \n\n Matched by local binary patterns \n\n Certainty: high "
                   "\n\n",
                   {0.0002, 0, ""}},
        ReportCase{"LbpNamesTheLookAlike",
                   {"Grace", "a", "o", "i"},
                   MatchMethod::Lbp,
                   " Face Found\n\n Name: Grace \n\n Address: a \n\n Occupation: o \n\n Extra "
                   "Information: i \n\n Matched by local binary patterns \n\n Certainty: medium "
                   "\n\n Nearly as close: Grace H. (person 7) \n\n",
                   {0.004, 7, "Grace H."}},
        // The eigen method estimates no certainty: its report stays as it always was.
        ReportCase{"EigenSaysNoCertainty",
                   {"Grace", "a", "o", "i"},
                   MatchMethod::Eigen,
                   " Face Found\n\n Name: Grace \n\n Address: a \n\n Occupation: o \n\n Extra "
                   "Information: i \n\n",
                   {0.0002, 7, "Grace H."}}),
    [](const testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

struct BandCase {
    const char* name;
    // Below 0.001 is high, from there to below 0.005 medium, and from 0.005 up low: 0.004999 is
    // still medium, 0.005 already low.
    double strangerShare;
    const char* word;
};

void PrintTo(const BandCase& c, std::ostream* os) { *os << c.name; }

class CertaintyBandTest : public testing::TestWithParam<BandCase> {};

TEST_P(CertaintyBandTest, ShareReadsAsItsBand) {
    EXPECT_EQ(CertaintyWord(CertaintyOf(GetParam().strangerShare)), GetParam().word);
}

// Each band's edges: a band holds the shares below its bound.
INSTANTIATE_TEST_SUITE_P(Bands, CertaintyBandTest,
                         testing::Values(BandCase{"NoStrangerComesNear", 0.0, "high"},
                                         BandCase{"JustBelowOneInAThousand", 0.000999, "high"},
                                         BandCase{"OneInAThousand", 0.001, "medium"},
                                         BandCase{"JustBelowOneInTwoHundred", 0.004999, "medium"},
                                         BandCase{"OneInTwoHundred", 0.005, "low"},
                                         BandCase{"AtTheThreshold", 0.01, "low"},
                                         BandCase{"AStrangersUsualBest", 0.5, "low"},
                                         BandCase{"EigensOne", 1.0, "low"}),
                         [](const testing::TestParamInfo<BandCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
