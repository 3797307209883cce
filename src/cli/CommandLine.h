#pragma once

#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// A wrong command line: the tool prints the message with a pointer to --help and exits with 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A sub-command that could not do its work: the tool prints the message and exits with 1.
class CommandFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One "--name" option of a sub-command; with a value it is written "--name VALUE".
struct OptionSpec {
    std::string name;
    std::string valueName;  // empty: a flag without value
    std::string help;
};

// The arguments of one sub-command after parsing: the options given and the positional
// arguments in their order. "--help" is always known. "--" ends the options: every argument
// after it is positional, so a photo named "--x.jpg" can be given as "-- --x.jpg".
class CommandLine {
public:
    // Throws UsageError for an unknown option, or an option without its value: none follows, or
    // the next argument is itself an option ("--name --address x").
    CommandLine(std::span<const std::string> args, std::span<const OptionSpec> options);

    const std::vector<std::string>& Positional() const { return m_positional; }
    bool Has(const std::string& option) const { return m_values.count(option) != 0; }
    // The option's value, or the fallback when it was not given.
    std::string Value(const std::string& option, const std::string& fallback = {}) const;

private:
    std::vector<std::string> m_positional;
    std::map<std::string, std::string> m_values;
};
