#pragma once

#include "unitmapping.h"

#include <optional>
#include <string>

// Which characters convert: the classes the user picked, the characters to keep and
// the form of the full stop, turned into a UnitMapping.
namespace morvik::cli {

enum CharacterClass : unsigned {
    Letters = 1u << 0, // A-Z, a-z and their full-width forms
    Digits = 1u << 1,  // 0-9 and their full-width forms
    Punct = 1u << 2,   // every other printable ASCII character, its full-width form, U+3002
    Space = 1u << 3,   // space and U+3000
    AllClasses = Letters | Digits | Punct | Space,
};

enum class Period { Ideographic, FullWidth };

struct Selection {
    unsigned classes = AllClasses;
    std::u16string keep; // never converts, in either width
    Period period = Period::Ideographic;
};

// The class of a character that either direction changes, or 0 for any other.
unsigned classOf(char16_t c) noexcept;

// Parses a comma-separated list of class names; on an unknown or empty name returns
// nothing and sets unknown to it.
std::optional<unsigned> parseClasses(const std::string &list, std::string &unknown);

// Decodes the characters of --keep; nothing when they are not valid UTF-8 or lie
// outside the Basic Multilingual Plane, which never converts anyway.
std::optional<std::u16string> parseCharacters(const std::string &utf8);

// The kernel's mapping narrowed by the selection; with the default selection it is
// the kernel's mapping itself.
UnitMapping makeMapping(Direction direction, const Selection &selection);

} // namespace morvik::cli
