/*
 * Turns strings and doubles into JSON text by way of nlohmann::json and std::to_chars.
 */
#include "cli/JsonText.h"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

std::string JsonString(const std::string& text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string JsonNumber(double value) {
    // JSON has no infinity nor NaN.
    if (!std::isfinite(value)) return "null";
    // Large enough: the longest shortest form takes 24 characters, as in -2.2250738585072014e-308.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}
