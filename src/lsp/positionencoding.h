#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// What the character of a position counts, as client and server agree at
// initialisation: UTF-8 bytes, UTF-16 code units (the protocol's default) or code
// points. The server's own text is always UTF-8.
namespace morvik::lsp {

enum class PositionEncoding { Utf8, Utf16, Utf32 };

// "utf-8", "utf-16", "utf-32" as the protocol names them.
std::string_view nameOf(PositionEncoding encoding) noexcept;
std::optional<PositionEncoding> encodingNamed(std::string_view name) noexcept;

// How many units of the encoding the well-formed UTF-8 text takes.
std::uint64_t unitsIn(std::string_view utf8, PositionEncoding encoding) noexcept;

// How many bytes from the start of text hold its first `units` units: all of it when
// it has fewer; a position inside a character stops before that character.
std::size_t bytesFor(std::string_view utf8, std::uint64_t units, PositionEncoding encoding) noexcept;

} // namespace morvik::lsp
