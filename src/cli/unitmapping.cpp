#include "unitmapping.h"

#include "widthkernel.h"

#include <numeric>
#include <stdexcept>

namespace morvik::cli {

UnitMapping::UnitMapping(Direction direction)
    : m_direction(direction)
    , m_to(size)
    , m_kernel(size)
{
    std::vector<char16_t> units(size);
    std::iota(units.begin(), units.end(), char16_t(0));
    if (direction == Direction::ToFull)
        morvik::toFullWidth(units.data(), m_kernel.data(), size);
    else
        morvik::toHalfWidth(units.data(), m_kernel.data(), size);
    m_to = m_kernel;
}

UnitMapping UnitMapping::kernel(Direction direction)
{
    return UnitMapping(direction);
}

void UnitMapping::set(char16_t from, char16_t to)
{
    if (to != from && m_kernel[from] == from)
        throw std::invalid_argument("the width mapping never changes this character");
    if (to >= 0xD800 && to <= 0xDFFF)
        throw std::invalid_argument("a character cannot become a surrogate");
    m_to[from] = to;
    m_isKernel = m_to == m_kernel;
}

} // namespace morvik::cli
