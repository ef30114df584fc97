#pragma once

#include "engine/utf8widthfilter.h"

#include <cstddef>
#include <cstdint>

// The table filter's vector paths for two common shapes of mapping, with AVX-512 VBMI
// and VBMI2 (Ice Lake, Zen 4 and later):
// - towards full width, every change is a three-byte character U+FF40..U+FFBF (EF BD
//   xx, EF BE xx) that becomes another three-byte character, and a sequence is such a
//   character followed by U+FF9E or U+FF9F that becomes one three-byte character: the
//   half-width katakana. 64 bytes at a time; joined marks are packed out.
// - towards half width, every change is a character U+3000..U+30FF or U+FF00..U+FF7F
//   that becomes one byte, three bytes, or three bytes and a half-width mark: the
//   routines' table with the katakana. 32 bytes at a time; the marks are spread in.
// - folding, every change is a character U+3000..U+30FF or U+FF00..U+FFFF that becomes
//   one, two or three bytes, and a sequence is such a U+FFxx character followed by
//   U+FF9E or U+FF9F that becomes three bytes: full-width forms narrowed, half-width
//   katakana widened. Nothing grows: 64 bytes at a time, what shrinks is packed out.
namespace morvik::converter::kanavector {

// By the index ((second & 1) << 6) | (third & 0x3F) of U+FF40..U+FFBF: what each
// becomes, and what it becomes with a voiced or semi-voiced mark after it (join 0:
// the pair does not join).
struct Tables {
    alignas(64) unsigned char lead[128];
    alignas(64) unsigned char second[128];
    alignas(64) unsigned char third[128];
    alignas(64) unsigned char voicedJoin[128];
    alignas(64) unsigned char voicedSecond[128];
    alignas(64) unsigned char voicedThird[128];
    alignas(64) unsigned char semiJoin[128];
    alignas(64) unsigned char semiSecond[128];
    alignas(64) unsigned char semiThird[128];
};

// By the index ((second & 3) << 6) | (third & 0x3F) of U+3000..U+30FF, and
// ((second & 1) << 6) | (third & 0x3F) of U+FF00..U+FF7F: the first three bytes each
// becomes, how many bytes (1, 3, or 6 with a mark), and the mark's last byte.
struct HalfTables {
    alignas(64) unsigned char wide[5][256]; // U+3000..U+30FF: bytes 0-2, length, mark
    alignas(64) unsigned char forms[5][128]; // U+FF00..U+FF7F
};

// By the index ((second & 3) << 6) | (third & 0x3F) of U+3000..U+30FF and of
// U+FF00..U+FFFF: the three bytes each becomes (what is left over after a shorter
// result is ignored) and how many there are; and for U+FFxx followed by a voiced or
// semi-voiced mark, whether the pair joins (0xFF or 0) and the three bytes it makes.
struct FoldTables {
    alignas(64) unsigned char wide[4][256];  // U+3000..U+30FF: bytes 0-2, length
    alignas(64) unsigned char forms[4][256]; // U+FF00..U+FFFF
    alignas(64) unsigned char voiced[4][256]; // bytes 0-2, join
    alignas(64) unsigned char semi[4][256];
};

bool cpuSupports() noexcept;

// Converts in[0..n) in whole 64-byte blocks while at least 64 bytes are left; stops
// at a character boundary and returns how far it got. Only for a CPU that has it.
Utf8WidthFilter::Step convertBlocks(const Tables &tables, const unsigned char *in, std::size_t n,
                                    unsigned char *out) noexcept;

// As convertBlocks, for the half-width shape: 32 bytes at a time while at least 64
// are left.
Utf8WidthFilter::Step convertHalfBlocks(const HalfTables &tables, const unsigned char *in, std::size_t n,
                                        unsigned char *out) noexcept;

// As convertBlocks, for the fold's shape.
Utf8WidthFilter::Step convertFoldBlocks(const FoldTables &tables, const unsigned char *in, std::size_t n,
                                        unsigned char *out) noexcept;

} // namespace morvik::converter::kanavector
