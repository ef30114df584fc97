#include "positionencoding.h"

namespace morvik::lsp {
namespace {

// The length of the UTF-8 sequence that starts with b; 1 for a byte that starts none,
// so that a walk always moves on.
std::size_t sequenceLength(unsigned char b) noexcept
{
    if (b >= 0xF0)
        return 4;
    if (b >= 0xE0)
        return 3;
    if (b >= 0xC0)
        return 2;
    return 1;
}

std::uint64_t unitsOf(std::size_t length, PositionEncoding encoding) noexcept
{
    switch (encoding) {
    case PositionEncoding::Utf8:
        return length;
    case PositionEncoding::Utf16:
        return length == 4 ? 2 : 1;
    case PositionEncoding::Utf32:
        return 1;
    }
    return 1;
}

} // namespace

std::string_view nameOf(PositionEncoding encoding) noexcept
{
    switch (encoding) {
    case PositionEncoding::Utf8:
        return "utf-8";
    case PositionEncoding::Utf16:
        return "utf-16";
    case PositionEncoding::Utf32:
        return "utf-32";
    }
    return "utf-16";
}

std::optional<PositionEncoding> encodingNamed(std::string_view name) noexcept
{
    for (const PositionEncoding encoding : {PositionEncoding::Utf8, PositionEncoding::Utf16, PositionEncoding::Utf32}) {
        if (name == nameOf(encoding))
            return encoding;
    }
    return std::nullopt;
}

std::uint64_t unitsIn(std::string_view utf8, PositionEncoding encoding) noexcept
{
    if (encoding == PositionEncoding::Utf8)
        return utf8.size();
    std::uint64_t units = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t length = sequenceLength(static_cast<unsigned char>(utf8[i]));
        units += unitsOf(length, encoding);
        i += length;
    }
    return units;
}

std::size_t bytesFor(std::string_view utf8, std::uint64_t units, PositionEncoding encoding) noexcept
{
    std::size_t i = 0;
    while (i < utf8.size()) {
        const std::size_t length = sequenceLength(static_cast<unsigned char>(utf8[i]));
        const std::uint64_t size = unitsOf(length, encoding);
        if (size > units)
            break;
        units -= size;
        i += length;
    }
    return i < utf8.size() ? i : utf8.size();
}

} // namespace morvik::lsp
