#pragma once

// Binary data as a zero-terminated text with no zero byte and no single quote in it, so that it
// can stand between quotes in SQL. The first byte is an offset e chosen so that as few bytes as
// possible need an escape; every byte b is written as (b - e) mod 256, where 0, 1 and 39 become
// the escape 1 followed by 1, 2 or 3. Zero bytes encode as "x".

// The output area must hold at least length * 257 / 254 + 3 bytes. Returns the bytes written
// before the terminator, the offset byte included.
int EncodeBinaryAsText(const unsigned char* in, int length, unsigned char* out);

// out may be the same area as in. Returns the decoded byte count, or -1 when an escape byte is
// followed by anything but 1, 2 or 3. An empty text decodes to nothing.
int DecodeTextToBinary(const unsigned char* in, unsigned char* out);
