#pragma once

// The mapping of one code unit in each direction, written as plainly as possible.
// It is the reference that the vectorised kernel is tested against.
//
// Neither direction ever changes CR or LF, so a CR LF line break needs no case of
// its own: every unit maps on its own, whatever its neighbours are.

namespace morvik {

inline constexpr char16_t widthOffset = 0xFEE0;
inline constexpr char16_t ideographicSpace = 0x3000;
inline constexpr char16_t ideographicFullStop = 0x3002;

// Controls (U+0000..U+001F) and DEL stay as they are: shifting them would turn
// tabs and line breaks into unrelated letters that nothing can turn back.
constexpr char16_t fullWidthOf(char16_t c) noexcept
{
    if (c == u' ')
        return ideographicSpace;
    if (c == u'.')
        return ideographicFullStop;
    if (c >= 0x21 && c <= 0x7E)
        return char16_t(c + widthOffset);
    return c;
}

constexpr char16_t halfWidthOf(char16_t c) noexcept
{
    if (c == ideographicSpace)
        return u' ';
    if (c == ideographicFullStop)
        return u'.';
    if (c >= 0xFF01 && c <= 0xFF5E)
        return char16_t(c - widthOffset);
    return c;
}

} // namespace morvik
