#include "cli/CommandLine.h"

#include <algorithm>

CommandLine::CommandLine(std::span<const std::string> args, std::span<const OptionSpec> options) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            m_positional.push_back(arg);
            continue;
        }
        const std::string name = arg.substr(2);
        if (name == "help") {
            m_values[name];
            continue;
        }
        const auto known = std::find_if(options.begin(), options.end(),
                                        [&](const OptionSpec& o) { return o.name == name; });
        if (known == options.end()) throw UsageError("unknown option " + arg);
        if (known->valueName.empty()) {
            m_values[name];
        } else {
            if (i + 1 >= args.size()) throw UsageError(arg + " needs a value " + known->valueName);
            m_values[name] = args[++i];
        }
    }
}

std::string CommandLine::Value(const std::string& option, const std::string& fallback) const {
    const auto found = m_values.find(option);
    return found == m_values.end() ? fallback : found->second;
}
