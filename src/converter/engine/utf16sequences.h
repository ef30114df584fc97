#pragma once

#include "rules/mapping.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// UTF-16 through a mapping with sequences (ｶﾞ -> ガ), for texts without protection or
// directives: one unit at a time through the unit mapping, and where a unit may start
// a sequence, one unit of lookahead. The character filter gives the same through
// UTF-8, many times slower.
namespace morvik::converter {

class Utf16SequenceFilter
{
public:
    // Whether the filter can run mapping: every sequence is one or two units becoming
    // at most two.
    static bool supports(const Mapping &mapping) noexcept;
    explicit Utf16SequenceFilter(const Mapping &mapping);

    std::u16string convert(std::u16string_view text) const;

private:
    struct Follower {
        char16_t second; // 0: the unit alone
        std::uint8_t length;
        char16_t to[2];
    };
    struct Row {
        std::uint32_t first; // in m_followers, longer sequences first
        std::uint32_t count;
    };

    UnitMapping m_units;
    std::vector<std::uint16_t> m_rowOf; // unit -> 1 + its row in m_rows, or 0
    std::vector<Row> m_rows;
    std::vector<Follower> m_followers;
    std::size_t m_growth = 1; // how many units a unit may become at most
};

} // namespace morvik::converter
