/*
 * Checks how an argument list is split into options and positional arguments, or refused with an
 * exact message. Every case goes through one test body, which constructs a CommandLine from a
 * small fixed set of options and then takes one of two paths: a normal return is compared with the
 * expected contents, a UsageError with the expected text.
 */
#include "cli/CommandLine.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// A filled second field names the value an option takes, and an empty one marks a flag. The option
// help is not listed, yet the cases expect it to be known.
const std::vector<OptionSpec> kOptions{
    {"name", "NAME", "the person's name"},
    {"address", "TEXT", "the address"},
    {"json", "", "print JSON"},
};

struct ParseCase {
    const char* label;
    // Defined as a friend so that GoogleTest finds it through the type of its argument.
    friend void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.label; }
    std::vector<std::string> args;
    std::vector<std::string> positional;
    // Also says what must be absent: an option not named here has to be reported as not given.
    std::map<std::string, std::string> values;  // "" for a flag
    // When set, the arguments must be refused and the two expectations above are not looked at.
    std::optional<std::string> error;           // the whole UsageError text
};

class CommandLineTest : public testing::TestWithParam<ParseCase> {};

TEST_P(CommandLineTest, ParsesOrRefuses) {
    const ParseCase& c = GetParam();
    try {
        const CommandLine line(c.args, kOptions);
        // Reached only if the constructor did not throw, so a case that expects a refusal fails
        // here with the message it was waiting for.
        ASSERT_FALSE(c.error) << "expected: " << *c.error;
        EXPECT_EQ(line.Positional(), c.positional);
        for (const char* option : {"name", "address", "json", "help"}) {
            const auto expected = c.values.find(option);
            EXPECT_EQ(line.Has(option), expected != c.values.end()) << option;
            // The value is asked for only where the option was expected.
            if (expected != c.values.end()) {
                EXPECT_EQ(line.Value(option), expected->second);
            }
        }
    } catch (const UsageError& error) {
        // Has to stop the test when no error was expected, because the next line reads the
        // optional text.
        ASSERT_TRUE(c.error) << "refused: " << error.what();
        EXPECT_EQ(error.what(), *c.error);
    }
}

using V = std::map<std::string, std::string>;

// A value may be empty or a single dash, but anything that starts with two dashes is refused as a
// value, even an unknown or misspelt option. The first bare "--" is dropped and ends the options;
// a second one after it is positional.
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineTest,
    testing::Values(
        ParseCase{"Empty", {}, {}, {}, {}},
        ParseCase{"OptionsAndPositionalsMixed",
                  {"a.jpg", "--name", "Ada", "b.jpg", "--json", "c.jpg"},
                  {"a.jpg", "b.jpg", "c.jpg"},
                  V{{"name", "Ada"}, {"json", ""}},
                  {}},
        ParseCase{"ValueMayBeEmptyOrOneDash",
                  {"--name", "", "--address", "-"},
                  {},
                  V{{"name", ""}, {"address", "-"}},
                  {}},
        ParseCase{"SingleDashArgumentsArePositional", {"-x", "-"}, {"-x", "-"}, {}, {}},
        ParseCase{"Help", {"--help"}, {}, V{{"help", ""}}, {}},
        ParseCase{"DoubleDashEndsTheOptions",
                  {"--json", "--", "--name", "--", "-x", "a.jpg"},
                  {"--name", "--", "-x", "a.jpg"},
                  V{{"json", ""}},
                  {}},
        ParseCase{"DoubleDashAtTheEnd", {"a.jpg", "--"}, {"a.jpg"}, {}, {}},
        ParseCase{"HelpAfterDoubleDashIsAPhoto", {"--", "--help"}, {"--help"}, {}, {}},
        ParseCase{"ValueTakenByAnotherOption",
                  {"--name", "--address", "x"},
                  {},
                  {},
                  "--name needs a value NAME, got the option --address"},
        ParseCase{"ValueTakenByAFlag",
                  {"--name", "--json"},
                  {},
                  {},
                  "--name needs a value NAME, got the option --json"},
        ParseCase{"ValueTakenByTheEndOfOptions",
                  {"--name", "--", "a.jpg"},
                  {},
                  {},
                  "--name needs a value NAME, got the option --"},
        ParseCase{"ValueTakenByUnknownOption",
                  {"--address", "--nmae", "Ada"},
                  {},
                  {},
                  "--address needs a value TEXT, got the option --nmae"},
        ParseCase{"ValueMissingAtTheEnd", {"a.jpg", "--name"}, {}, {}, "--name needs a value NAME"},
        ParseCase{"UnknownOption", {"--nmae", "Ada"}, {}, {}, "unknown option --nmae"},
        ParseCase{"OptionWithEqualsIsUnknown", {"--name=Ada"}, {}, {}, "unknown option --name=Ada"},
        ParseCase{"TripleDashIsUnknown", {"---"}, {}, {}, "unknown option ---"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
