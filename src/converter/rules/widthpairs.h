#pragma once

#include <cstddef>
#include <vector>

// The width pairs beyond the routines' table (which has ASCII, the space and the
// full stop): half-width katakana and CJK punctuation, signs and Hangul letters, as
// Unicode's character database pairs them, and the katakana that a voiced mark joins.
namespace morvik::converter {

struct WidthPair {
    char16_t half;
    char16_t full;
    unsigned characterClass; // one of morvik::Kana, Symbols, Hangul
};

// Every pair of the three classes, each character in one pair only; the kana class
// holds U+FF61 <-> U+3002, which the punct class pairs with '.' instead.
const std::vector<WidthPair> &extraPairs();

// Whether c is one of the Halfwidth and Fullwidth Forms (U+FF00..U+FFEF), the side of
// a pair that stands for the other: a fold turns it into its partner.
constexpr bool isWidthForm(char16_t c) noexcept
{
    return c >= 0xFF00 && c <= 0xFFEF;
}

constexpr char16_t halfVoicedMark = 0xFF9E;
constexpr char16_t halfSemiVoicedMark = 0xFF9F;

// A half-width katakana, a half-width mark after it, and the one full-width katakana
// they make (U+FF76 U+FF9E -> U+30AC).
struct KanaComposition {
    char16_t half;
    char16_t mark;
    char16_t full;
};
const std::vector<KanaComposition> &kanaCompositions();

} // namespace morvik::converter
