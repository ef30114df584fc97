#include "rules/mapping.h"

#include <algorithm>
#include <stdexcept>

namespace morvik::converter {

Mapping::Mapping(UnitMapping units)
    : m_units(std::move(units))
{
}

void Mapping::setSequence(std::u16string from, std::u16string to)
{
    if (from.empty())
        throw std::invalid_argument("a sequence needs at least one character");
    m_longest = std::max(m_longest, from.size());
    if (m_startsSequence.empty())
        m_startsSequence.resize(UnitMapping::size);
    m_startsSequence[from.front()] = 1;
    const auto same = std::find_if(m_sequences.begin(), m_sequences.end(),
                                   [&](const Sequence &sequence) { return sequence.from == from; });
    if (same != m_sequences.end()) {
        same->to = std::move(to);
        return;
    }
    const auto place = std::find_if(m_sequences.begin(), m_sequences.end(),
                                    [&](const Sequence &sequence) { return sequence.from.size() < from.size(); });
    m_sequences.insert(place, {std::move(from), std::move(to)});
}

Mapping::Match Mapping::matchSequence(std::u16string_view text) const noexcept
{
    if (text.empty() || m_startsSequence.empty() || !m_startsSequence[text.front()])
        return {};
    for (const Sequence &sequence : m_sequences) {
        if (text.substr(0, sequence.from.size()) == sequence.from)
            return {sequence.from.size(), sequence.to};
    }
    return {};
}

} // namespace morvik::converter
