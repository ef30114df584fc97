#pragma once

#include <cstddef>

// How likely a decoded text is in each language whose legacy encodings our users have,
// for --encoding=auto: each character weighs what its class of characters weighs in
// that language, shared out over the class. The classes are the encodings' own rows
// (JIS X 0208's kana and level-1 kanji, GB2312's level-1 hanzi, Big5's frequently
// used characters, KS X 1001's 2,350 Hangul syllables...), read from iconv's tables,
// so no data file is needed; what each class weighs was measured on translated text
// (bench/detect/calibrate.py).
//
// A text in the wrong encoding decodes, when it decodes at all, to characters from
// rows that its language seldom uses, and so weighs far less.
namespace morvik::converter {

enum class Language { Japanese, SimplifiedChinese, TraditionalChinese, Korean };
constexpr std::size_t languageCount = 4;

struct LanguageScore {
    double logLikelihood = 0; // natural log, summed over the characters
    std::size_t wide = 0;     // characters beyond ASCII
    std::size_t common = 0;   // of those, in a class the language uses often
    std::size_t controls = 0; // control characters other than tab, line breaks and form feed
};

// The score of code points in language. Thread-safe; the tables are made on first use.
LanguageScore scoreText(Language language, const char32_t *text, std::size_t n);

} // namespace morvik::converter
