/*
 * Sorts a sub-command's arguments in one pass into a map of options and a list of positional
 * arguments. The constructor checks names against the sub-command's option table and throws at the
 * first mistake, so a constructed object holds a valid command line.
 */
#include "cli/CommandLine.h"

#include <algorithm>

namespace {

// True for "--" itself too, so the constructor tests for that first. "-x" has one dash and counts
// as positional.
bool IsOption(const std::string& arg) { return arg.size() >= 2 && arg.compare(0, 2, "--") == 0; }

}  // namespace

CommandLine::CommandLine(std::span<const std::string> args, std::span<const OptionSpec> options) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            m_positional.insert(m_positional.end(), args.begin() + i + 1, args.end());
            return;
        }
        if (!IsOption(arg)) {
            m_positional.push_back(arg);
            continue;
        }
        const std::string name = arg.substr(2);
        if (name == "help") {
            // Indexing creates the key with an empty value, which is what Has looks for.
            m_values[name];
            continue;
        }
        const auto known = std::find_if(options.begin(), options.end(),
                                        [&](const OptionSpec& o) { return o.name == name; });
        if (known == options.end()) throw UsageError("unknown option " + arg);
        if (known->valueName.empty()) {
            m_values[name];
            continue;
        }
        if (i + 1 >= args.size()) throw UsageError(arg + " needs a value " + known->valueName);
        // "--name --address x" is a forgotten value, not a name that begins with dashes.
        if (IsOption(args[i + 1])) {
            throw UsageError(arg + " needs a value " + known->valueName + ", got the option " +
                             args[i + 1]);
        }
        // The increment keeps the value from being read again as an argument; a repeated option
        // keeps its last value.
        m_values[name] = args[++i];
    }
}

std::string CommandLine::Value(const std::string& option, const std::string& fallback) const {
    const auto found = m_values.find(option);
    return found == m_values.end() ? fallback : found->second;
}
