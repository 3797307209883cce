/*
 * Converts between methods and their names; parsing compares with what MatchMethodName returns,
 * exactly and case-sensitively, so "LBP" gives nullopt.
 */
#include "recognition/MatchMethod.h"

std::optional<MatchMethod> ParseMatchMethod(std::string_view name) {
    for (const MatchMethod method : kMatchMethods)
        if (name == MatchMethodName(method)) return method;
    return std::nullopt;
}

std::string MatchMethodName(MatchMethod method) {
    switch (method) {
        case MatchMethod::Lbp:
            return "lbp";
        case MatchMethod::Eigen:
            break;
    }
    return "eigen";
}
