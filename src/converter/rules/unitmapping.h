#pragma once

#include "options.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace morvik::converter {

using morvik::Direction;

// What every UTF-16 code unit becomes in one run of the filter: the kernel's mapping
// in one direction, narrowed by the user's options, and widened by the classes beyond
// the kernel's table (half-width katakana, signs, Hangul). While only units that the
// kernel changes change here (withinKernel()), a change can start only where the
// kernel's can, which the vector UTF-8 filter relies on.
class UnitMapping
{
public:
    // Exactly the mapping of the conversion routines; fold starts from the half-width
    // one, whose changes are all folds but 。 -> '.'.
    static UnitMapping kernel(Direction direction);

    // The routines' direction the mapping starts from: ToFull or ToHalf, never Fold.
    Direction direction() const noexcept { return m_direction; }
    char16_t operator()(char16_t c) const noexcept { return m_table[c]; }
    bool changes(char16_t c) const noexcept { return m_table[c] != c; }

    // Makes from become to. Throws std::invalid_argument when from or to is a
    // surrogate (unless to == from).
    void set(char16_t from, char16_t to);
    void keep(char16_t c) { set(c, c); }

    // True while nothing differs from the kernel's mapping, so that a fast path may
    // call the kernel itself.
    bool isKernel() const noexcept { return m_isKernel; }
    // True while every unit that changes is one the kernel changes.
    bool withinKernel() const noexcept { return m_beyondKernel == 0; }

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
    std::size_t m_differing = 0;    // units that change otherwise than in the kernel
    std::size_t m_beyondKernel = 0; // units that change though the kernel leaves them
};

} // namespace morvik::converter
