#include "rules/widthpairs.h"

#include "options.h"

#include <iterator>

namespace morvik::converter {
namespace {

// The narrow forms U+FF61..U+FF9F, each the full-width character it stands for.
constexpr char16_t kanaFullForms[] = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30E3, 0x30E5,
    0x30E7, 0x30C3, 0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB, 0x30AD, 0x30AF, 0x30B1, 0x30B3,
    0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1, 0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC,
    0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5, 0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4,
    0x30E6, 0x30E8, 0x30E9, 0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3, 0x3099, 0x309A,
};
constexpr char16_t firstHalfKana = 0xFF61;

// Stretches of half-width Hangul letters and the compatibility letters they stand for.
constexpr struct {
    char16_t half, full, count;
} hangulRuns[] = {
    {0xFFA0, 0x3164, 1}, {0xFFA1, 0x3131, 30}, {0xFFC2, 0x314F, 6},
    {0xFFCA, 0x3155, 6}, {0xFFD2, 0x315B, 6},  {0xFFDA, 0x3161, 3},
};

constexpr struct {
    char16_t half, full;
} symbolPairs[] = {
    {0x00A2, 0xFFE0}, {0x00A3, 0xFFE1}, {0x00AC, 0xFFE2}, {0x00AF, 0xFFE3}, {0x00A6, 0xFFE4},
    {0x00A5, 0xFFE5}, {0x20A9, 0xFFE6}, {0xFFE8, 0x2502}, {0xFFE9, 0x2190}, {0xFFEA, 0x2191},
    {0xFFEB, 0x2192}, {0xFFEC, 0x2193}, {0xFFED, 0x25A0}, {0xFFEE, 0x25CB}, {0x2985, 0xFF5F},
    {0x2986, 0xFF60},
};

// Full-width katakana with a half-width form that a voiced mark (and for ha to ho
// a semi-voiced one) joins into one character; 0 where none does.
constexpr struct {
    char16_t base, voiced, semiVoiced;
} kanaJoins[] = {
    {0x30A6, 0x30F4, 0}, {0x30AB, 0x30AC, 0}, {0x30AD, 0x30AE, 0}, {0x30AF, 0x30B0, 0},
    {0x30B1, 0x30B2, 0}, {0x30B3, 0x30B4, 0}, {0x30B5, 0x30B6, 0}, {0x30B7, 0x30B8, 0},
    {0x30B9, 0x30BA, 0}, {0x30BB, 0x30BC, 0}, {0x30BD, 0x30BE, 0}, {0x30BF, 0x30C0, 0},
    {0x30C1, 0x30C2, 0}, {0x30C4, 0x30C5, 0}, {0x30C6, 0x30C7, 0}, {0x30C8, 0x30C9, 0},
    {0x30CF, 0x30D0, 0x30D1}, {0x30D2, 0x30D3, 0x30D4}, {0x30D5, 0x30D6, 0x30D7},
    {0x30D8, 0x30D9, 0x30DA}, {0x30DB, 0x30DC, 0x30DD}, {0x30EF, 0x30F7, 0}, {0x30F2, 0x30FA, 0},
};

std::vector<WidthPair> makePairs()
{
    std::vector<WidthPair> pairs;
    for (std::size_t i = 0; i < std::size(kanaFullForms); ++i)
        pairs.push_back({char16_t(firstHalfKana + i), kanaFullForms[i], Kana});
    for (const auto &run : hangulRuns) {
        for (char16_t k = 0; k < run.count; ++k)
            pairs.push_back({char16_t(run.half + k), char16_t(run.full + k), Hangul});
    }
    for (const auto &pair : symbolPairs)
        pairs.push_back({pair.half, pair.full, Symbols});
    return pairs;
}

std::vector<KanaComposition> makeCompositions()
{
    std::vector<KanaComposition> compositions;
    for (std::size_t i = 0; i < std::size(kanaFullForms); ++i) {
        for (const auto &join : kanaJoins) {
            if (join.base != kanaFullForms[i])
                continue;
            const auto half = char16_t(firstHalfKana + i);
            compositions.push_back({half, halfVoicedMark, join.voiced});
            if (join.semiVoiced)
                compositions.push_back({half, halfSemiVoicedMark, join.semiVoiced});
        }
    }
    return compositions;
}

} // namespace

const std::vector<WidthPair> &extraPairs()
{
    static const std::vector<WidthPair> pairs = makePairs();
    return pairs;
}

const std::vector<KanaComposition> &kanaCompositions()
{
    static const std::vector<KanaComposition> compositions = makeCompositions();
    return compositions;
}

} // namespace morvik::converter
