#pragma once

#include "unitmapping.h"

#include <optional>
#include <string>

// Which characters convert: the classes the user picked, the characters to keep and
// the form of the full stop, turned into a UnitMapping.
namespace morvik::converter {

using morvik::AllClasses;
using morvik::CharacterClass;
using morvik::Digits;
using morvik::Letters;
using morvik::Period;
using morvik::Punct;
using morvik::Space;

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

} // namespace morvik::converter
