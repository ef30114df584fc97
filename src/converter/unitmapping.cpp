#include "unitmapping.h"

#include "widthkernel.h"

#include <numeric>
#include <stdexcept>

namespace morvik::converter {

UnitMapping::UnitMapping(Direction direction)
    : m_direction(direction)
{
    std::vector<char16_t> units(size);
    std::iota(units.begin(), units.end(), char16_t(0));
    auto kernel = std::make_shared<std::vector<char16_t>>(size);
    if (direction == Direction::ToFull)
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
    if (to != from && (*m_kernel)[from] == from)
        throw std::invalid_argument("the width mapping never changes this character");
    if (to >= 0xD800 && to <= 0xDFFF)
        throw std::invalid_argument("a character cannot become a surrogate");
    if (m_to.use_count() > 1) {
        m_to = std::make_shared<std::vector<char16_t>>(*m_to);
        m_table = m_to->data();
    }
    (*m_to)[from] = to;
    m_isKernel = *m_to == *m_kernel;
}

} // namespace morvik::converter
