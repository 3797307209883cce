#pragma once

#include <optional>
#include <string>
#include <string_view>

// How the engine compares the test face with the enrolled persons.
enum class MatchMethod {
    // Each person's own eigen space, six distances summed (the program's original score).
    Eigen,
    // Local binary pattern histograms of the stored faces; says "nobody" when unsure.
    Lbp,
};

// The names the operator types and the settings keep: "eigen", "lbp".
std::optional<MatchMethod> ParseMatchMethod(std::string_view name);
std::string MatchMethodName(MatchMethod method);
// Every name, in the order above, for help texts and menus.
inline constexpr MatchMethod kMatchMethods[] = {MatchMethod::Eigen, MatchMethod::Lbp};
