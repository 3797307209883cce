// Arbitrary bytes as a sub-command's arguments (split at zero bytes), parsed with options of
// both kinds: the parser either refuses with a usage error or accounts for every argument.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::array<OptionSpec, 4> kOptions{{
        {"name", "NAME", ""},
        {"data", "DIR", ""},
        {"json", "", ""},
        {"top", "N", ""},
    }};
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.emplace_back();
        } else {
            args.back() += static_cast<char>(data[i]);
        }
    }
    try {
        const CommandLine line(args, kOptions);
        if (line.Positional().size() > args.size()) std::abort();
        for (const OptionSpec& option : kOptions)
            if (!line.Has(option.name) && !line.Value(option.name).empty()) std::abort();
    } catch (const UsageError&) {
    }
    return 0;
}
