#pragma once

#include "rules/unitmapping.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace morvik::converter {

// Everything one run converts: what each UTF-16 unit becomes, plus the sequences that
// a unit alone cannot say, where one character becomes several or several become one
// (a half-width katakana and its voiced mark, say). While there are no sequences, the
// unit mapping is all there is and the vector paths do the work; a sequence needs the
// character-by-character filter, which sees each character's neighbours.
class Mapping
{
public:
    // Implicit on purpose: a unit mapping is a mapping without sequences.
    Mapping(UnitMapping units);

    const UnitMapping &units() const noexcept { return m_units; }
    UnitMapping &units() noexcept { return m_units; }
    Direction direction() const noexcept { return m_units.direction(); }

    // Makes the characters from (one or more, none a surrogate) become to. A longer
    // sequence wins over a shorter one that starts alike, and every sequence over the
    // unit mapping of its first character. A sequence that becomes itself holds its
    // characters together unchanged (a kept katakana keeps its mark).
    void setSequence(std::u16string from, std::u16string to);
    bool hasSequences() const noexcept { return !m_sequences.empty(); }

    struct Match {
        std::size_t length = 0; // units of text taken; 0 when no sequence starts here
        std::u16string_view to;
    };
    // The longest sequence at the start of text (which may go on after it).
    Match matchSequence(std::u16string_view text) const noexcept;
    // The longest from among the sequences: how far matchSequence looks ahead.
    std::size_t longestSequence() const noexcept { return m_longest; }
    bool startsSequence(char16_t c) const noexcept { return !m_startsSequence.empty() && m_startsSequence[c]; }

    struct Sequence {
        std::u16string from;
        std::u16string to;
    };
    const std::vector<Sequence> &sequences() const noexcept { return m_sequences; }

private:
    UnitMapping m_units;
    std::vector<Sequence> m_sequences; // longest first
    std::vector<unsigned char> m_startsSequence; // bytes: looked up for every unit of a UTF-16 text
    std::size_t m_longest = 0;
};

} // namespace morvik::converter
