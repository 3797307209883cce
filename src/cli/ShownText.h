#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The length of the UTF-8 character at the start of the text (1 to 4 bytes), or 0 when the text
// is empty or does not start with valid UTF-8 (a stray continuation byte, a cut sequence, an
// overlong form, a surrogate, a code point beyond U+10FFFF).
std::size_t Utf8CharLength(std::string_view text);

// Every byte belongs to a valid UTF-8 character.
bool IsUtf8(std::string_view text);

// Outside text (a name, a folder's name, a reason quoting either) as the text outputs show it:
// one field on one line whatever it holds. Control characters are escaped, C0 and DEL as \n, \t,
// \r or \xNN, C1 as \u0080 ... \u009f; bytes that are no UTF-8 as \xNN. Everything else,
// backslashes included, is shown unchanged; --json gives the exact text.
std::string ShownText(std::string_view text);
