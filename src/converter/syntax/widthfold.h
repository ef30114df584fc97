#pragma once

// What a character and its other width share, so that the shape of a converted text
// can be compared with its original's: the half-width form of every class (a voiced
// katakana its base, the voiced marks nothing), '.' for the full stops.
namespace morvik::converter {

// foldedAway for a character that folds into the one before it (a voiced mark).
constexpr char32_t foldedAway = 0xFFFFFFFF;

char32_t foldWidth(char32_t c) noexcept;

} // namespace morvik::converter
