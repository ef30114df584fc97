#include "rules/unitmapping.h"

#include "widthkernel.h"

#include <numeric>
#include <stdexcept>

namespace morvik::converter {

UnitMapping::UnitMapping(Direction direction)
    : m_direction(direction == Direction::Fold ? Direction::ToHalf : direction)
{
    std::vector<char16_t> units(size);
    std::iota(units.begin(), units.end(), char16_t(0));
    auto kernel = std::make_shared<std::vector<char16_t>>(size);
    if (m_direction == Direction::ToFull)
        morvik::toFullWidth(units.data(), kernel->data(), size);
    else
        morvik::toHalfWidth(units.data(), kernel->data(), size);
    m_to = std::make_shared<std::vector<char16_t>>(*kernel);
    m_kernel = std::move(kernel);
    m_table = m_to->data();
}

UnitMapping UnitMapping::kernel(Direction direction)
{
    return UnitMapping(direction);
}

void UnitMapping::set(char16_t from, char16_t to)
{
    const auto isSurrogate = [](char16_t c) { return c >= 0xD800 && c <= 0xDFFF; };
    if (to != from && (isSurrogate(to) || isSurrogate(from)))
        throw std::invalid_argument("a surrogate cannot change, nor a character become one");
    if (m_to.use_count() > 1) {
        m_to = std::make_shared<std::vector<char16_t>>(*m_to);
        m_table = m_to->data();
    }
    const bool kernelKeeps = (*m_kernel)[from] == from;
    m_beyondKernel -= kernelKeeps && (*m_to)[from] != from;
    m_beyondKernel += kernelKeeps && to != from;
    m_differing -= (*m_to)[from] != (*m_kernel)[from];
    m_differing += to != (*m_kernel)[from];
    (*m_to)[from] = to;
    m_isKernel = m_differing == 0;
}

} // namespace morvik::converter
