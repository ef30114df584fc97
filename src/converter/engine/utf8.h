#pragma once

#include <cstddef>

// Well-formed UTF-8, byte by byte, for the paths that look at one character at a time
// (protection, the decoders of other encodings). The vector filter has its own rules.
namespace morvik::converter::utf8 {

inline bool isContinuation(unsigned char b) noexcept
{
    return (b & 0xC0) == 0x80;
}

struct Sequence {
    std::size_t length = 0; // 0: no well-formed sequence starts here
    char32_t value = 0;
    bool incomplete = false; // the bytes up to end start one that end cuts short
};

// The sequence at p, before end (p < end). Overlong forms, surrogates and values above
// U+10FFFF are not well-formed.
inline Sequence decode(const unsigned char *p, const unsigned char *end) noexcept
{
    const unsigned b = p[0];
    if (b < 0x80)
        return {1, b, false};
    std::size_t size;
    unsigned low = 0x80, high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        size = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        size = 3;
        low = b == 0xE0 ? 0xA0 : 0x80;
        high = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
        size = 4;
        low = b == 0xF0 ? 0x90 : 0x80;
        high = b == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {};
    }
    char32_t value = b & (0x7F >> size);
    for (std::size_t i = 1; i < size; ++i) {
        if (p + i == end)
            return {0, 0, true};
        const unsigned c = p[i];
        if (i == 1 ? (c < low || c > high) : !isContinuation(p[i]))
            return {};
        value = (value << 6) | (c & 0x3F);
    }
    return {size, value, false};
}

// How much of [p, end) to take so as to end between characters: all of it, unless it
// ends with the first bytes of a sequence that goes on after end.
inline std::size_t wholeCharacters(const unsigned char *p, const unsigned char *end) noexcept
{
    const unsigned char *lead = end;
    while (lead > p && end - lead < 3 && isContinuation(lead[-1]))
        --lead;
    if (lead == p)
        return std::size_t(end - p);
    --lead;
    return decode(lead, end).incomplete ? std::size_t(lead - p) : std::size_t(end - p);
}

// Writes c (not a surrogate unless the caller wants its three-byte form) and returns
// the end of what it wrote: at most four bytes.
inline unsigned char *encode(char32_t c, unsigned char *out) noexcept
{
    if (c < 0x80) {
        *out++ = static_cast<unsigned char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<unsigned char>(0xC0 | (c >> 6));
        *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<unsigned char>(0xE0 | (c >> 12));
        *out++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<unsigned char>(0xF0 | (c >> 18));
        *out++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    }
    return out;
}

} // namespace morvik::converter::utf8
