#include "encodings/languagemodel.h"

#include "encodings/iconvtext.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace morvik::converter {

namespace {

// Classes of characters. The first ones are a language's own, each a range of rows of
// its encoding; the rest are what is left, by Unicode block.
enum Class : std::uint8_t {
    Kana1,      // hiragana; Big5 and KS X 1001 have none of their own
    Kana2,      // katakana
    HalfKana,   // half-width katakana (CP932's single bytes, EUC-JP's 8E pairs)
    Symbols,    // the first rows: punctuation, full-width ASCII, Hangul letters
    RareSymbols, // the other rows before the ideographs: Greek, Cyrillic, box drawing
    Level1,     // the common ideographs, or KS X 1001's Hangul syllables
    Level2,     // the other ideographs of the encoding
    OtherHan,   // ideographs the encoding does not have in its own rows
    OtherHangul, // Hangul syllables beyond KS X 1001's
    Other,      // every other character beyond ASCII
    Ascii,      // printable ASCII
    Control,    // C0 and C1 controls, DEL, other than tab, line breaks and form feed
    LineBreak,  // tab, line breaks, form feed: they weigh nothing
    ClassCount
};

// What share of a language's characters beyond ASCII each class has, measured on the
// translations in Debian's message catalogs (bench/detect/calibrate.py); classes that
// were rarer than 0.2 % count as 0.2 %, so that one rare character costs little.
// Half-width katakana stand for katakana: files have one or the other.
struct Shares {
    double kana1, kana2, halfKana, symbols, rareSymbols, level1, level2, otherHan, otherHangul, other;
    // How often a character beyond ASCII is followed by a space: Korean puts spaces
    // between words.
    double space;
};
constexpr double rare = 0.002;
// A text is in one of its language's modes throughout, each as often as its share of
// the lines says. Japanese has two: prose, mostly kana, and kanji alone (headings,
// names, addresses: 6.5 % of the catalogs' lines), which would otherwise look far more
// like GB2312's hanzi than like Japanese.
struct Mode {
    Shares shares;
    double share; // 0: no such mode
};
constexpr std::size_t maxModes = 2;
constexpr Mode modes[languageCount][maxModes] = {
    // Japanese
    {{{0.3489, 0.3566, 0.3566, 0.0503, rare, 0.2440, rare, rare, rare, rare, 0.018}, 0.935},
     {{rare, rare, rare, 0.0171, rare, 0.9772, rare, rare, rare, rare, 0.018}, 0.065}},
    // Simplified Chinese
    {{{rare, rare, rare, 0.0501, rare, 0.9488, rare, rare, rare, rare, 0.041}, 1}},
    // Traditional Chinese
    {{{rare, rare, rare, 0.0521, rare, 0.9475, rare, rare, rare, rare, 0.048}, 1}},
    // Korean
    {{{rare, rare, rare, 0.0020, rare, 0.9979, rare, rare, rare, rare, 0.258}, 1}},
};
// Half of all characters are ASCII, in every language alike, so that ASCII itself
// tells no language from another.
constexpr double asciiShare = 0.5;
constexpr double controlShare = 1e-6;
// How many characters beyond those counted in a language's own rows each class of the
// rest holds, roughly.
constexpr double otherHanCount = 28000, otherHangulCount = 11172, otherCount = 60000;

struct Rows {
    Class type;
    unsigned firstLead, lastLead;
};

struct Source {
    const char *encoding;
    // The trail bytes of each row: A1-FE, or Big5's 40-7E and A1-FE.
    bool big5Trails;
    std::vector<Rows> rows;
};

// Where each language's classes are in its encodings. Windows' additions to
// Shift_JIS (CP932: NEC's row 13 and the IBM kanji) come after JIS X 0208.
std::vector<Source> sourcesOf(Language language)
{
    switch (language) {
    case Language::Japanese:
        return {{"EUC-JP",
                 false,
                 {{Symbols, 0xA1, 0xA3},
                  {Kana1, 0xA4, 0xA4},
                  {Kana2, 0xA5, 0xA5},
                  {RareSymbols, 0xA6, 0xA8},
                  {Level1, 0xB0, 0xCF},
                  {Level2, 0xD0, 0xF4}}},
                {"CP932", true, {{RareSymbols, 0x87, 0x87}, {Level2, 0xED, 0xEE}, {Level2, 0xFA, 0xFC}}}};
    case Language::SimplifiedChinese:
        return {{"EUC-CN",
                 false,
                 {{Symbols, 0xA1, 0xA3},
                  {Kana1, 0xA4, 0xA4},
                  {Kana2, 0xA5, 0xA5},
                  {RareSymbols, 0xA6, 0xA9},
                  {Level1, 0xB0, 0xD7},
                  {Level2, 0xD8, 0xF7}}}};
    case Language::TraditionalChinese:
        return {{"BIG5",
                 true,
                 {{Symbols, 0xA1, 0xA3}, {Level1, 0xA4, 0xC6}, {RareSymbols, 0xC7, 0xC8}, {Level2, 0xC9, 0xF9}}}};
    case Language::Korean:
        return {{"EUC-KR",
                 false,
                 {{Symbols, 0xA1, 0xA4},
                  {RareSymbols, 0xA5, 0xAF},
                  {Level1, 0xB0, 0xC8},
                  {Level2, 0xCA, 0xFD}}}};
    }
    return {};
}

Class unicodeClass(char32_t c) noexcept
{
    if (c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == 0x0B)
        return LineBreak;
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0))
        return Control;
    if (c < 0x80)
        return Ascii;
    if (c >= 0xFF61 && c <= 0xFF9F)
        return HalfKana;
    if ((c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF)
        || (c >= 0x20000 && c <= 0x3FFFF))
        return OtherHan;
    if (c >= 0xAC00 && c <= 0xD7A3)
        return OtherHangul;
    return Other;
}

class Model
{
public:
    explicit Model(Language language);

    LanguageScore score(const char32_t *text, std::size_t n) const noexcept;

private:
    Class classOf(char32_t c) const noexcept { return c < 0x10000 ? Class(m_classes[c]) : unicodeClass(c); }

    struct Costs {
        std::array<double, ClassCount> ofClass{};
        double space, noSpace, mode;
    };

    std::vector<std::uint8_t> m_classes; // by code point below U+10000
    std::vector<Costs> m_modes;
};

Model::Model(Language language)
    : m_classes(0x10000)
{
    for (char32_t c = 0; c < 0x10000; ++c)
        m_classes[c] = unicodeClass(c);
    std::array<double, ClassCount> counts{};
    // Each character keeps the first class it is found in.
    std::vector<bool> taken(0x10000);
    std::u32string decoded;
    for (const Source &source : sourcesOf(language)) {
        std::unique_ptr<IconvCodePoints> decoder;
        try {
            decoder = std::make_unique<IconvCodePoints>(source.encoding);
        } catch (const std::invalid_argument &) {
            continue;
        }
        for (const Rows &rows : source.rows) {
            for (unsigned lead = rows.firstLead; lead <= rows.lastLead; ++lead) {
                for (unsigned trail = source.big5Trails ? 0x40 : 0xA1; trail <= 0xFE; ++trail) {
                    if (source.big5Trails && trail > 0x7E && trail < 0xA1)
                        continue;
                    const unsigned char code[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
                    if (!decoder->decode(code, 2, true, decoded) || decoded.size() != 1 || decoded[0] >= 0x10000
                        || taken[decoded[0]])
                        continue;
                    taken[decoded[0]] = true;
                    m_classes[decoded[0]] = rows.type;
                    ++counts[rows.type];
                }
            }
        }
    }
    counts[HalfKana] = 0xFF9F - 0xFF61 + 1;
    counts[OtherHan] = otherHanCount;
    counts[OtherHangul] = otherHangulCount;
    counts[Other] = otherCount;

    for (const Mode &mode : modes[std::size_t(language)]) {
        if (mode.share == 0)
            continue;
        const Shares &s = mode.shares;
        const double wide[] = {s.kana1, s.kana2, s.halfKana, s.symbols, s.rareSymbols,
                               s.level1, s.level2, s.otherHan, s.otherHangul, s.other};
        double total = 0;
        for (const double share : wide)
            total += share;
        Costs costs;
        for (std::size_t type = 0; type < std::size(wide); ++type) {
            // A class that an encoding lacks costs what its rarest character would.
            const double count = std::max(counts[type], 1.0);
            costs.ofClass[type] = std::log((1 - asciiShare) * wide[type] / total / count);
        }
        costs.ofClass[Ascii] = std::log(asciiShare / 95);
        costs.ofClass[Control] = std::log(controlShare);
        costs.ofClass[LineBreak] = 0;
        costs.space = std::log(s.space);
        costs.noSpace = std::log(1 - s.space);
        costs.mode = std::log(mode.share);
        m_modes.push_back(costs);
    }
}

LanguageScore Model::score(const char32_t *text, std::size_t n) const noexcept
{
    LanguageScore score;
    std::array<double, maxModes> modeLikelihood{};
    for (std::size_t mode = 0; mode < m_modes.size(); ++mode)
        modeLikelihood[mode] = m_modes[mode].mode;
    bool afterWide = false;
    for (std::size_t i = 0; i < n; ++i) {
        const char32_t c = text[i];
        const Class type = classOf(c);
        for (std::size_t mode = 0; mode < m_modes.size(); ++mode) {
            const Costs &costs = m_modes[mode];
            modeLikelihood[mode] += costs.ofClass[type] + (afterWide ? (c == ' ' ? costs.space : costs.noSpace) : 0);
        }
        afterWide = type < Ascii;
        score.wide += afterWide;
        score.common += afterWide && type != RareSymbols && type != Level2 && type != OtherHan
                        && type != OtherHangul && type != Other;
        score.controls += type == Control;
    }
    score.logLikelihood = *std::max_element(modeLikelihood.begin(), modeLikelihood.begin() + m_modes.size());
    return score;
}

const Model &model(Language language)
{
    static const Model models[languageCount] = {Model(Language::Japanese), Model(Language::SimplifiedChinese),
                                                Model(Language::TraditionalChinese), Model(Language::Korean)};
    return models[std::size_t(language)];
}

} // namespace

LanguageScore scoreText(Language language, const char32_t *text, std::size_t n)
{
    return model(language).score(text, n);
}

} // namespace morvik::converter
