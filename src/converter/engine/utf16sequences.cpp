#include "engine/utf16sequences.h"

#include <algorithm>

namespace morvik::converter {

bool Utf16SequenceFilter::supports(const Mapping &mapping) noexcept
{
    for (const Mapping::Sequence &sequence : mapping.sequences()) {
        if (sequence.from.size() > 2 || (sequence.from.size() == 2 && sequence.from[1] == 0))
            return false;
    }
    return true;
}

Utf16SequenceFilter::Utf16SequenceFilter(const Mapping &mapping)
    : m_units(mapping.units())
    , m_rowOf(UnitMapping::size)
{
    // Mapping keeps its sequences longest first, and so does each row.
    for (const Mapping::Sequence &sequence : mapping.sequences()) {
        std::uint16_t &row = m_rowOf[sequence.from.front()];
        if (row == 0) {
            m_rows.emplace_back();
            row = std::uint16_t(m_rows.size());
        }
        m_rows[row - 1].push_back({sequence.from.size() == 2 ? sequence.from[1] : char16_t(0), sequence.to});
        m_growth = std::max(m_growth, (sequence.to.size() + sequence.from.size() - 1) / sequence.from.size());
    }
}

const Utf16SequenceFilter::Follower *Utf16SequenceFilter::match(std::u16string_view rest) const noexcept
{
    for (const Follower &follower : m_rows[m_rowOf[rest.front()] - 1]) {
        if (follower.second == 0 || (rest.size() > 1 && rest[1] == follower.second))
            return &follower;
    }
    return nullptr;
}

std::u16string Utf16SequenceFilter::convert(std::u16string_view text) const
{
    std::u16string result(text.size() * m_growth, u'\0');
    char16_t *out = result.data();
    for (std::size_t i = 0; i < text.size();) {
        const char16_t c = text[i];
        if (m_rowOf[c] != 0) {
            if (const Follower *follower = match(text.substr(i))) {
                out = std::copy(follower->to.begin(), follower->to.end(), out);
                i += follower->second ? 2 : 1;
                continue;
            }
        }
        *out++ = m_units(c);
        ++i;
    }
    result.resize(std::size_t(out - result.data()));
    return result;
}

} // namespace morvik::converter
