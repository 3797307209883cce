/*
 * Turns each listed match method into its name and back, and checks that near misses such as
 * capitals or a trailing space give no method.
 */
#include "recognition/MatchMethod.h"

#include <gtest/gtest.h>

namespace {

TEST(MatchMethodTest, EveryMethodIsFoundByItsOwnName) {
    for (const MatchMethod method : kMatchMethods)
        EXPECT_EQ(ParseMatchMethod(MatchMethodName(method)), method);
    // The round trip would pass with other spellings too, so the names themselves are pinned here.
    EXPECT_EQ(MatchMethodName(MatchMethod::Eigen), "eigen");
    EXPECT_EQ(MatchMethodName(MatchMethod::Lbp), "lbp");
}

TEST(MatchMethodTest, OtherNamesAreNoMethod) {
    for (const char* name : {"", "LBP", "lbp ", "Eigen", "eigenfaces", "classic"})
        EXPECT_FALSE(ParseMatchMethod(name).has_value()) << name;
}

}  // namespace
