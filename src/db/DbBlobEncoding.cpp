/*
 * Shifts all bytes by one offset, sends that offset as the first byte and escapes the values that
 * still collide with a reserved one. The encoder counts byte values, picks the offset from the
 * counts and then writes; the decoder adds the offset back, so both must agree on the escape
 * codes.
 */
#include "db/DbBlobEncoding.h"

#include <array>

namespace {
constexpr unsigned char kEscape = 1;
constexpr unsigned char kQuote = 39;
}  // namespace

int EncodeBinaryAsText(const unsigned char* in, int length, unsigned char* out) {
    if (length <= 0) {
        out[0] = 'x';
        out[1] = 0;
        return 1;
    }
    std::array<int, 256> counts{};
    for (int i = 0; i < length; ++i) ++counts[in[i]];

    // The offset that maps the fewest input bytes onto 0, 1 and the quote; the first one wins.
    int best = length;
    int offset = 0;
    // Offsets 0 and 39 are ruled out because the offset is itself written into the text. The costs
    // of all candidates add up to at most 3 * length, so one below length is always found and
    // offset never stays 0.
    for (int candidate = 1; candidate < 256 && best > 0; ++candidate) {
        if (candidate == kQuote) continue;
        // A byte lands on 0, 1 or 39 exactly when it equals candidate, candidate + 1 or candidate
        // + 39, modulo 256. For the single input byte 0, candidate 1 costs nothing, and the text
        // becomes 1, 255.
        const int cost =
            counts[candidate] + counts[(candidate + 1) % 256] + counts[(candidate + kQuote) % 256];
        if (cost < best) {
            best = cost;
            offset = candidate;
        }
    }

    int written = 0;
    out[written++] = static_cast<unsigned char>(offset);
    for (int i = 0; i < length; ++i) {
        const auto x = static_cast<unsigned char>(in[i] - offset);
        if (x == 0 || x == 1) {
            out[written++] = kEscape;
            out[written++] = static_cast<unsigned char>(x + 1);
        } else if (x == kQuote) {
            out[written++] = kEscape;
            out[written++] = 3;
        } else {
            out[written++] = x;
        }
    }
    out[written] = 0;
    return written;
}

int DecodeTextToBinary(const unsigned char* in, unsigned char* out) {
    if (in[0] == 0) return 0;
    const unsigned char offset = in[0];
    int count = 0;
    // Reading starts one byte ahead of writing and an escape takes two bytes for one, so decoding
    // in place never overwrites unread input.
    for (const unsigned char* p = in + 1; *p != 0; ++p) {
        unsigned char c = *p;
        if (c == kEscape) {
            switch (*++p) {
                case 1:
                    c = 0;
                    break;
                case 2:
                    c = 1;
                    break;
                case 3:
                    c = kQuote;
                    break;
                // This also catches a text that ends right after an escape, before the loop could
                // step past the terminator.
                default:
                    return -1;
            }
        }
        out[count++] = static_cast<unsigned char>(c + offset);
    }
    return count;
}
