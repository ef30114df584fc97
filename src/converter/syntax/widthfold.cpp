#include "syntax/widthfold.h"

#include "rules/selection.h"

#include <vector>

namespace morvik::converter {

namespace {

std::vector<char32_t> makeFoldTable()
{
    const Mapping half = selectMapping(Direction::ToHalf, Selection{EveryClass, {}, Period::Ideographic, false});
    std::vector<char32_t> table(0x10000);
    for (char32_t c = 0; c < 0x10000; ++c)
        table[c] = half.units()(char16_t(c));
    // A voiced katakana becomes its half-width base and mark as two characters.
    for (const Mapping::Sequence &sequence : half.sequences()) {
        if (sequence.from.size() == 1 && !sequence.to.empty())
            table[sequence.from[0]] = sequence.to[0];
    }
    for (const char32_t mark : {0xFF9E, 0xFF9F, 0x3099, 0x309A, 0x309B, 0x309C})
        table[mark] = foldedAway;
    table[0xFF61] = U'.';
    table[0xFF0E] = U'.';
    table[0x3002] = U'.';
    // The half-width katakana and their full-width forms meet in the half-width ones.
    const Mapping full = selectMapping(Direction::ToFull, Selection{Kana, {}, Period::Ideographic, false});
    for (char32_t c = 0xFF66; c <= 0xFF9D; ++c) {
        const char16_t wide = full.units()(char16_t(c));
        if (wide != c)
            table[wide] = c;
    }
    return table;
}

} // namespace

char32_t foldWidth(char32_t c) noexcept
{
    static const std::vector<char32_t> table = makeFoldTable();
    return c < table.size() ? table[c] : c;
}

} // namespace morvik::converter
