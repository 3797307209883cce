/*
 * Turns text of unknown content into something that can be printed on one line. Utf8CharLength
 * judges only the start of the text, and the other two functions walk a string by cutting off the
 * bytes it accounts for: IsUtf8 gives up at the first 0, while ShownText escapes one byte there
 * and carries on. Both walks end because each turn that continues removes at least one byte.
 */
#include "cli/ShownText.h"

#include <cstdio>

std::size_t Utf8CharLength(std::string_view text) {
    if (text.empty()) return 0;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    // The length, and the range of the second byte that rules out overlong forms, surrogates
    // and code points beyond U+10FFFF (the table of well-formed sequences in Unicode's chapter 3).
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // The size test comes first because indexing a string_view is unchecked. For ED A0 80, a
    // surrogate, high is 0x9F, so the second byte 0xA0 gives 0.
    if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return length;
}

bool IsUtf8(std::string_view text) {
    while (!text.empty()) {
        const std::size_t length = Utf8CharLength(text);
        if (length == 0) return false;
        text.remove_prefix(length);
    }
    return true;
}

std::string ShownText(std::string_view text) {
    std::string shown;
    char escaped[8];
    while (!text.empty()) {
        const std::size_t length = Utf8CharLength(text);
        const auto lead = static_cast<unsigned char>(text[0]);
        if (length == 0 || lead < 0x20 || lead == 0x7F) {
            if (lead == '\n')
                shown += "\\n";
            else if (lead == '\t')
                shown += "\\t";
            else if (lead == '\r')
                shown += "\\r";
            else {
                std::snprintf(escaped, sizeof escaped, "\\x%02x", lead);
                shown += escaped;
            }
            // Only one byte goes, so a good character after a broken sequence survives: E2 82 41
            // becomes \xe2\x82A.
            text.remove_prefix(1);
            continue;
        }
        const auto second = length == 2 ? static_cast<unsigned char>(text[1]) : 0;
        if (lead == 0xC2 && second <= 0x9F) {
            // U+0080 ... U+009F, the C1 controls: some terminals take U+009B as an escape.
            std::snprintf(escaped, sizeof escaped, "\\u%04x", second);
            shown += escaped;
        } else {
            shown += text.substr(0, length);
        }
        text.remove_prefix(length);
    }
    return shown;
}
