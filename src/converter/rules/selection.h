#pragma once

#include "rules/mapping.h"
#include "rules/unitmapping.h"

#include <optional>
#include <string>

// Which characters convert: the classes the user picked, the characters to keep and
// the form of the full stop, turned into a UnitMapping.
namespace morvik::converter {

using morvik::AllClasses;
using morvik::CharacterClass;
using morvik::Digits;
using morvik::EveryClass;
using morvik::Hangul;
using morvik::Kana;
using morvik::Letters;
using morvik::Period;
using morvik::Punct;
using morvik::Space;
using morvik::Symbols;

struct Selection {
    unsigned classes = AllClasses;
    // Never changes, and nothing changes into it.
    std::u16string keep;
    Period period = Period::Ideographic;
    bool unicode = false; // Unicode's pairs: '.' <-> U+FF0E, U+3002 <-> U+FF61
};

// The class of a character that either direction changes, or 0 for any other; U+3002
// counts as punct.
unsigned classOf(char16_t c) noexcept;

// Parses a comma-separated list of class names; on an unknown or empty name returns
// nothing and sets unknown to it. parseClasses knows the four classes of the routines'
// table, parseAllClasses the others as well.
std::optional<unsigned> parseClasses(const std::string &list, std::string &unknown);
std::optional<unsigned> parseAllClasses(const std::string &list, std::string &unknown);

// True when some choice of options converts c, or converts something into it.
bool anyOptionConverts(char16_t c);

// Decodes the characters of --keep; nothing when they are not valid UTF-8 or lie
// outside the Basic Multilingual Plane, which never converts anyway.
std::optional<std::u16string> parseCharacters(const std::string &utf8);

// The kernel's mapping narrowed by the selection and widened by its other classes,
// with the katakana sequences when kana is selected; with the default selection it
// is the kernel's mapping itself. A fold takes the half-width kernel but for 。, and
// the other classes' pairs each towards the character its form stands for; the full
// stop's form and Unicode's pairs are its own already.
Mapping selectMapping(Direction direction, const Selection &selection);

// The unit part of selectMapping, for selections without kana.
UnitMapping makeMapping(Direction direction, const Selection &selection);

} // namespace morvik::converter
