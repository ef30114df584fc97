#include "rules/selection.h"

#include "widthmapping.h"
#include "rules/widthpairs.h"

#include <algorithm>

namespace morvik::converter {
namespace {

constexpr char16_t fullWidthFullStop = 0xFF0E;

// The half-width form of a character, or the character itself.
char16_t halfFormOf(char16_t c) noexcept
{
    return c == fullWidthFullStop ? u'.' : morvik::halfWidthOf(c);
}

} // namespace

unsigned classOf(char16_t c) noexcept
{
    const char16_t h = halfFormOf(c);
    if (h == u' ')
        return c == u' ' || c == morvik::ideographicSpace ? unsigned(Space) : 0u;
    if (h < 0x21 || h > 0x7E) {
        for (const WidthPair &pair : extraPairs()) {
            if (c == pair.half || c == pair.full)
                return pair.characterClass;
        }
        return 0;
    }
    if ((h >= u'A' && h <= u'Z') || (h >= u'a' && h <= u'z'))
        return Letters;
    if (h >= u'0' && h <= u'9')
        return Digits;
    return Punct;
}

namespace {

// "letters, digits" as well as "letters,digits": spaces around a name are no part of it.
std::string trimmed(const std::string &name)
{
    const std::size_t first = name.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return name.substr(first, name.find_last_not_of(" \t") - first + 1);
}

std::optional<unsigned> parseClassNames(const std::string &list, std::string &unknown, unsigned known)
{
    static const struct {
        const char *name;
        unsigned value;
    } names[] = {{"letters", Letters}, {"digits", Digits}, {"punct", Punct},    {"space", Space},
                 {"kana", Kana},       {"symbols", Symbols}, {"hangul", Hangul}};
    unsigned classes = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        const std::string name =
            trimmed(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        unsigned found = 0;
        for (const auto &entry : names) {
            if (name == entry.name)
                found = entry.value & known;
        }
        if (found == 0) {
            unknown = name;
            return std::nullopt;
        }
        classes |= found;
        if (comma == std::string::npos)
            return classes;
        start = comma + 1;
    }
}

} // namespace

std::optional<unsigned> parseClasses(const std::string &list, std::string &unknown)
{
    return parseClassNames(list, unknown, AllClasses);
}

std::optional<unsigned> parseAllClasses(const std::string &list, std::string &unknown)
{
    return parseClassNames(list, unknown, EveryClass);
}

std::optional<std::u16string> parseCharacters(const std::string &utf8)
{
    std::u16string result;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char b = static_cast<unsigned char>(utf8[i]);
        const auto next = [&](std::size_t k) { return static_cast<unsigned char>(utf8[i + k]); };
        if (b < 0x80) {
            result += char16_t(b);
            i += 1;
        } else if (b >= 0xC2 && b <= 0xDF && i + 1 < utf8.size() && (next(1) & 0xC0) == 0x80) {
            result += char16_t(((b & 0x1F) << 6) | (next(1) & 0x3F));
            i += 2;
        } else if (b >= 0xE0 && b <= 0xEF && i + 2 < utf8.size() && (next(1) & 0xC0) == 0x80
                   && (next(2) & 0xC0) == 0x80 && (b != 0xE0 || next(1) >= 0xA0) && (b != 0xED || next(1) < 0xA0)) {
            result += char16_t(((b & 0x0F) << 12) | ((next(1) & 0x3F) << 6) | (next(2) & 0x3F));
            i += 3;
        } else {
            return std::nullopt;
        }
    }
    return result;
}

namespace {

constexpr char16_t ideographicFullStop = 0x3002;
constexpr char16_t voicedMark = 0x3099;
constexpr char16_t semiVoicedMark = 0x309A;

bool isHalfKatakana(char16_t c) noexcept
{
    return c >= 0xFF66 && c <= 0xFF9D;
}

// The routines' table narrowed to the selected classes, with the full stop's form.
UnitMapping kernelPart(Direction direction, const Selection &selection)
{
    UnitMapping mapping = UnitMapping::kernel(direction);
    const bool toFull = direction == Direction::ToFull;
    if (toFull && (selection.period == Period::FullWidth || selection.unicode))
        mapping.set(u'.', fullWidthFullStop);
    // Its pair is U+FF61, in the kana class; folding leaves 。 as it is.
    if (!toFull && (selection.unicode || direction == Direction::Fold))
        mapping.keep(ideographicFullStop);
    for (std::size_t c = 0; c < UnitMapping::size; ++c) {
        const char16_t unit = char16_t(c);
        if (mapping.changes(unit) && (classOf(unit) & selection.classes) == 0)
            mapping.keep(unit);
    }
    return mapping;
}

void addExtraPairs(UnitMapping &mapping, Direction direction, const Selection &selection)
{
    const bool toFull = direction == Direction::ToFull;
    for (const WidthPair &pair : extraPairs()) {
        if ((pair.characterClass & selection.classes) == 0)
            continue;
        if (direction == Direction::Fold) {
            // The form becomes the character it stands for, whichever width that is.
            const bool halfIsForm = isWidthForm(pair.half);
            mapping.set(halfIsForm ? pair.half : pair.full, halfIsForm ? pair.full : pair.half);
            continue;
        }
        // Without Unicode's pairs, 。 becomes '.' while punct is selected, as always.
        if (!toFull && pair.full == ideographicFullStop && !selection.unicode && (selection.classes & Punct))
            continue;
        mapping.set(toFull ? pair.half : pair.full, toFull ? pair.full : pair.half);
    }
}

// What --keep holds back: the characters given, and every one that would become one.
std::vector<bool> keptUnits(const UnitMapping &mapping, const std::u16string &keep)
{
    std::vector<bool> given(UnitMapping::size), kept(UnitMapping::size);
    for (const char16_t c : keep)
        given[c] = kept[c] = true;
    for (std::size_t c = 0; c < UnitMapping::size; ++c)
        kept[c] = kept[c] || given[mapping(char16_t(c))];
    return kept;
}

void addSequence(Mapping &mapping, std::u16string from, std::u16string to, const std::vector<bool> &kept,
                 const std::u16string &keep)
{
    const bool held = std::any_of(from.begin(), from.end(), [&](char16_t c) { return kept[c]; })
                      || std::any_of(to.begin(), to.end(), [&](char16_t c) { return keep.find(c) != keep.npos; });
    if (held)
        to = from;
    if (held && from.size() == 1)
        return; // the unit mapping keeps it already
    mapping.setSequence(std::move(from), std::move(to));
}

// ｶﾞ -> ガ towards full width and in a fold, ガ -> ｶﾞ towards half width; a kept
// katakana holds its mark, whichever mark follows it.
void addKanaSequences(Mapping &mapping, bool toFull, const std::vector<bool> &kept, const std::u16string &keep)
{
    for (const KanaComposition &k : kanaCompositions()) {
        if (toFull)
            addSequence(mapping, {k.half, k.mark}, {k.full}, kept, keep);
        else
            addSequence(mapping, {k.full}, {k.half, k.mark}, kept, keep);
    }
    for (const WidthPair &pair : extraPairs()) {
        const char16_t base = toFull ? pair.half : pair.full;
        if (!isHalfKatakana(pair.half) || !kept[base])
            continue;
        for (const char16_t mark : toFull ? std::u16string{halfVoicedMark, halfSemiVoicedMark}
                                          : std::u16string{voicedMark, semiVoicedMark}) {
            const std::u16string pair{base, mark};
            if (mapping.matchSequence(pair).length != 2)
                mapping.setSequence(pair, pair);
        }
    }
}

} // namespace

Mapping selectMapping(Direction direction, const Selection &selection)
{
    UnitMapping units = kernelPart(direction, selection);
    addExtraPairs(units, direction, selection);
    std::vector<bool> kept;
    if (!selection.keep.empty()) {
        kept = keptUnits(units, selection.keep);
        for (std::size_t c = 0; c < UnitMapping::size; ++c) {
            if (kept[c] && units.changes(char16_t(c)))
                units.keep(char16_t(c));
        }
    } else {
        kept.assign(UnitMapping::size, false);
    }
    Mapping mapping(std::move(units));
    if (selection.classes & Kana)
        addKanaSequences(mapping, direction != Direction::ToHalf, kept, selection.keep);
    return mapping;
}

UnitMapping makeMapping(Direction direction, const Selection &selection)
{
    return selectMapping(direction, selection).units();
}

bool anyOptionConverts(char16_t c)
{
    static const std::vector<bool> touched = [] {
        std::vector<bool> result(UnitMapping::size);
        for (const Direction direction : {Direction::ToFull, Direction::ToHalf}) {
            for (const bool unicode : {false, true}) {
                Selection selection;
                selection.classes = EveryClass;
                selection.unicode = unicode;
                const Mapping mapping = selectMapping(direction, selection);
                for (std::size_t u = 0; u < UnitMapping::size; ++u) {
                    if (mapping.units().changes(char16_t(u)))
                        result[u] = result[mapping.units()(char16_t(u))] = true;
                }
                for (const Mapping::Sequence &sequence : mapping.sequences()) {
                    for (const char16_t unit : sequence.from + sequence.to)
                        result[unit] = true;
                }
            }
        }
        result[u'.'] = result[fullWidthFullStop] = true;
        return result;
    }();
    return touched[c];
}

} // namespace morvik::converter
