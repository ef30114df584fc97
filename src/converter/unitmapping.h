#pragma once

#include "convert.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace morvik::converter {

using morvik::Direction;

// What every UTF-16 code unit becomes in one run of the filter: the kernel's mapping
// in one direction, narrowed by the user's options. Only a unit that the kernel
// changes may change here, so a change can start only where the kernel's can; what it
// becomes may differ (a full stop may become U+FF0E instead of U+3002).
class UnitMapping
{
public:
    // Exactly the mapping of the conversion routines.
    static UnitMapping kernel(Direction direction);

    Direction direction() const noexcept { return m_direction; }
    char16_t operator()(char16_t c) const noexcept { return m_table[c]; }
    bool changes(char16_t c) const noexcept { return m_table[c] != c; }

    // Makes from become to. Throws std::invalid_argument when the kernel leaves from
    // as it is (unless to == from) or when to is a surrogate.
    void set(char16_t from, char16_t to);
    void keep(char16_t c) { set(c, c); }

    // True while nothing differs from the kernel's mapping, so that a fast path may
    // call the kernel itself.
    bool isKernel() const noexcept { return m_isKernel; }

    static constexpr std::size_t size = 0x10000;

private:
    explicit UnitMapping(Direction direction);

    // Shared between copies, so that a prepared conversion copies a mapping cheaply;
    // set() gives a copy its own table first.
    Direction m_direction;
    std::shared_ptr<std::vector<char16_t>> m_to;
    std::shared_ptr<const std::vector<char16_t>> m_kernel;
    const char16_t *m_table;
    bool m_isKernel = true;
};

} // namespace morvik::converter
