#include "engine/utf16sequences.h"

#include <algorithm>

namespace morvik::converter {

bool Utf16SequenceFilter::supports(const Mapping &mapping) noexcept
{
    for (const Mapping::Sequence &sequence : mapping.sequences()) {
        if (sequence.from.size() > 2 || sequence.to.size() > 2 || (sequence.from.size() == 2 && sequence.from[1] == 0))
            return false;
    }
    return true;
}

Utf16SequenceFilter::Utf16SequenceFilter(const Mapping &mapping)
    : m_units(mapping.units())
    , m_rowOf(UnitMapping::size)
{
    // Each row's followers in the order of Mapping's sequences, longest first, then
    // laid out one row after another.
    std::vector<std::vector<Follower>> rows;
    for (const Mapping::Sequence &sequence : mapping.sequences()) {
        std::uint16_t &row = m_rowOf[sequence.from.front()];
        if (row == 0) {
            rows.emplace_back();
            row = std::uint16_t(rows.size());
        }
        Follower follower{sequence.from.size() == 2 ? sequence.from[1] : char16_t(0), std::uint8_t(sequence.to.size()),
                          {}};
        std::copy(sequence.to.begin(), sequence.to.end(), follower.to);
        rows[row - 1].push_back(follower);
        m_growth = std::max(m_growth, (sequence.to.size() + sequence.from.size() - 1) / sequence.from.size());
    }
    for (const std::vector<Follower> &row : rows) {
        m_rows.push_back({std::uint32_t(m_followers.size()), std::uint32_t(row.size())});
        m_followers.insert(m_followers.end(), row.begin(), row.end());
    }
}

std::u16string Utf16SequenceFilter::convert(std::u16string_view text) const
{
    std::u16string result(text.size() * m_growth, u'\0');
    char16_t *out = result.data();
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const char16_t c = text[i];
        const std::uint16_t row = m_rowOf[c];
        if (row == 0) {
            *out++ = m_units(c);
            ++i;
            continue;
        }
        const char16_t next = i + 1 < n ? text[i + 1] : char16_t(0);
        const Row &followers = m_rows[row - 1];
        const Follower *found = nullptr;
        for (std::uint32_t k = followers.first; k < followers.first + followers.count && !found; ++k) {
            const Follower &follower = m_followers[k];
            if (follower.second == 0 || (follower.second == next && i + 1 < n))
                found = &follower;
        }
        if (!found) {
            *out++ = m_units(c);
            ++i;
            continue;
        }
        out = std::copy(found->to, found->to + found->length, out);
        i += found->second ? 2 : 1;
    }
    result.resize(std::size_t(out - result.data()));
    return result;
}

} // namespace morvik::converter
