#pragma once

#include <string>

// A JSON string literal with its quotes: quotes, backslashes and control characters escaped,
// every other byte passed through (UTF-8 stays UTF-8).
std::string JsonString(const std::string& text);

// The shortest decimal text that reads back as the same double.
std::string JsonNumber(double value);
