#pragma once

#include "engine/position.h"
#include "rules/mapping.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The character-by-character filter. It is slower than Utf8WidthFilter, but it sees
// each character's neighbours, which protection needs, and counts lines and columns,
// which check mode needs.
//
// Protection looks at pieces of the text: a piece ends after an ASCII white-space
// byte, or after at most maxPiece bytes (cut before a character, never inside one), so
// memory stays bounded whatever the input. Numbers and addresses never contain white
// space; one that crosses a cut in a longer run loses its protection there.
namespace morvik::converter {

using morvik::Change;
using morvik::ChangeFunction;

class CharacterFilter
{
public:
    CharacterFilter(const Mapping &mapping, unsigned protection);

    static constexpr std::size_t maxPiece = 4096;

    // Starts a new input at line 1, column 1.
    void reset() noexcept { m_position.reset(); }
    // Counts positions in this unit, for the file's encoding, from the next reset().
    PositionCounter &position() noexcept { return m_position; }

    // Converts in[0..n): appends the result to out unless it is null, and calls
    // onChange (when set) for every character that changes. Unless atEnd, stops before
    // a piece the next chunk may continue (at most maxPiece bytes, which the caller
    // passes again); returns how many bytes were consumed.
    std::size_t process(const unsigned char *in, std::size_t n, bool atEnd, std::vector<unsigned char> *out,
                        const ChangeFunction &onChange);
    // Copies in[0..n) to out unless it is null, changing nothing: text that the
    // directives keep.
    void pass(const unsigned char *in, std::size_t n, std::vector<unsigned char> *out);

private:
    struct Item {
        char32_t c; // invalid for a byte that is not valid UTF-8
        std::uint32_t offset;
        std::uint32_t length;
    };
    static constexpr char32_t invalid = 0xFFFFFFFF;

    // Returns the bytes taken: all n, or fewer when more text follows and a sequence
    // may go on into it.
    std::size_t processPiece(const unsigned char *in, std::size_t n, bool more, std::vector<unsigned char> *out,
                             const ChangeFunction &onChange);
    void markAddresses();

    void emit(std::size_t first, std::size_t count, std::u16string_view to, const unsigned char *in,
              std::vector<unsigned char> *out, const ChangeFunction &onChange);

    Mapping m_mapping;
    unsigned m_protection;
    PositionCounter m_position;
    std::vector<Item> m_items;
    std::vector<char> m_guarded;
    std::vector<char16_t> m_result;
    std::u16string m_from;
};

} // namespace morvik::converter
