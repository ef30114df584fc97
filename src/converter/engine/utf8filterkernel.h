#pragma once

#include "engine/utf8widthfilter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Inside the UTF-8 filter: the tables one mapping gives, and the paths that use them.
namespace morvik::converter {

using Utf8Bytes = std::array<unsigned char, 4>; // up to three bytes; the fourth is the length

struct Utf8FilterTables {
    Direction direction = Direction::ToFull;

    // What every code unit becomes, for the reference path, which decodes every
    // well-formed sequence. Surrogates have no entry: they never are decoded.
    std::vector<Utf8Bytes> unit;

    // The same for the units that may change, indexed by their last byte(s): ASCII
    // towards full width; E3 80 xx, then EF BC xx and EF BD xx towards half width.
    std::array<Utf8Bytes, 128> ascii{};
    std::array<Utf8Bytes, 192> wide{};

    // Towards full width, the ASCII characters that change: for each low nibble, a bit
    // per high nibble 0-7.
    std::array<std::uint8_t, 16> changedByNibble{};
    // Towards full width, printable ASCII that becomes U+FEE0 above itself (three
    // bytes EF BC/BD xx that the vector paths compute): for each low nibble, a bit per
    // high nibble 0-7.
    std::array<std::uint8_t, 16> shiftedByNibble{};
    // Up to two more ASCII characters that become three bytes (space and full stop in
    // the kernel's mapping), expanded with them; count says how many are used.
    struct Special {
        unsigned char byte;
        Utf8Bytes utf8;
    };
    std::array<Special, 2> specials{};
    std::size_t specialCount = 0;
    // Whether every change towards full width is one of those; otherwise the vector
    // paths leave the others to the table.
    bool allChangesExpand = true;

    // Towards half width, the full-width forms U+FF00 + i that become ASCII 0x20 + i,
    // i = (second byte & 1) << 6 | (third byte & 0x3F): for each low nibble of i, a bit
    // per i >> 4. The vector paths compute those and shrink the text in place.
    std::array<std::uint8_t, 16> narrowedByNibble{};
    // Up to two of E3 80 xx that become one ASCII byte (the ideographic space and full
    // stop in the kernel's mapping).
    struct NarrowSpecial {
        unsigned char third;
        unsigned char ascii;
    };
    std::array<NarrowSpecial, 2> narrowSpecials{};
    std::size_t narrowSpecialCount = 0;
    // Whether every change towards half width is one of those; otherwise the vector
    // paths leave the others to the table.
    bool allChangesNarrow = true;

    // Index into wide of the sequence lead, b1, b2 (a sequence the rules let change).
    static std::size_t wideIndex(unsigned lead, unsigned b1, unsigned b2) noexcept
    {
        return (lead == 0xEF ? 64 + ((b1 & 1) << 6) : 0) + (b2 & 0x3F);
    }
};

using Utf8ConvertFunction = Utf8WidthFilter::Step (*)(const Utf8FilterTables &, const unsigned char *in, std::size_t n,
                                                      unsigned char *out, bool atEnd) noexcept;
using Utf8FindFunction = Utf8WidthFilter::Find (*)(const Utf8FilterTables &, const unsigned char *in, std::size_t n,
                                                   bool atEnd) noexcept;

// The byte-table filter: one sequence at a time, the plainest form and the others' oracle.
namespace utf8reference {
Utf8WidthFilter::Step convert(const Utf8FilterTables &, const unsigned char *in, std::size_t n, unsigned char *out,
                              bool atEnd) noexcept;
Utf8WidthFilter::Find findChange(const Utf8FilterTables &, const unsigned char *in, std::size_t n, bool atEnd) noexcept;
} // namespace utf8reference

// The vector paths: scans a vector at a time and hands what is left, fewer bytes than a
// vector, to the reference path. Same shape as the UTF-16 kernel's paths.
#define MORVIK_UTF8_FILTER_PATH(ns)                                                                             \
    namespace ns {                                                                                               \
    bool cpuSupports() noexcept;                                                                                 \
    Utf8WidthFilter::Step convert(const Utf8FilterTables &, const unsigned char *in, std::size_t n,               \
                                  unsigned char *out, bool atEnd) noexcept;                                      \
    Utf8WidthFilter::Find findChange(const Utf8FilterTables &, const unsigned char *in, std::size_t n,            \
                                     bool atEnd) noexcept;                                                       \
    }
MORVIK_UTF8_FILTER_PATH(utf8sse2)
MORVIK_UTF8_FILTER_PATH(utf8avx2)
MORVIK_UTF8_FILTER_PATH(utf8avx512)
MORVIK_UTF8_FILTER_PATH(utf8vbmi2)
#undef MORVIK_UTF8_FILTER_PATH

} // namespace morvik::converter
