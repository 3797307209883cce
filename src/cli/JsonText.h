#pragma once

#include <string>

// A JSON string literal with its quotes: quotes, backslashes and control characters escaped,
// valid UTF-8 passed through unchanged. Bytes that are no UTF-8 (a folder's name, or details
// that older versions stored unchecked) become U+FFFD each, so that the output always parses.
std::string JsonString(const std::string& text);

// The shortest decimal text that reads back as the same double; null for infinity and NaN.
std::string JsonNumber(double value);
