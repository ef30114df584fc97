#include "selection.h"

#include "widthmapping.h"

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
    if (h < 0x21 || h > 0x7E)
        return 0;
    if ((h >= u'A' && h <= u'Z') || (h >= u'a' && h <= u'z'))
        return Letters;
    if (h >= u'0' && h <= u'9')
        return Digits;
    return Punct;
}

std::optional<unsigned> parseClasses(const std::string &list, std::string &unknown)
{
    static const struct {
        const char *name;
        unsigned value;
    } names[] = {{"letters", Letters}, {"digits", Digits}, {"punct", Punct}, {"space", Space}};
    unsigned classes = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        const std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        unsigned found = 0;
        for (const auto &entry : names) {
            if (name == entry.name)
                found = entry.value;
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

UnitMapping makeMapping(Direction direction, const Selection &selection)
{
    UnitMapping mapping = UnitMapping::kernel(direction);
    if (selection.period == Period::FullWidth && direction == Direction::ToFull && mapping.changes(u'.'))
        mapping.set(u'.', fullWidthFullStop);
    for (std::size_t c = 0; c < UnitMapping::size; ++c) {
        const char16_t unit = char16_t(c);
        if (mapping.changes(unit) && (classOf(unit) & selection.classes) == 0)
            mapping.keep(unit);
    }
    for (const char16_t c : selection.keep) {
        const char16_t half = halfFormOf(c);
        for (const char16_t form : {c, half, morvik::fullWidthOf(half), char16_t(half == u'.' ? fullWidthFullStop : half)}) {
            if (mapping.changes(form))
                mapping.keep(form);
        }
    }
    return mapping;
}

} // namespace morvik::converter
