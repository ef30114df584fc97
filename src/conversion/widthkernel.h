#pragma once

#include <cstddef>

// The width conversion on plain UTF-16 ranges, with no Qt involved, so that the
// QString routines, the command-line filter and the benchmarks share one kernel.
namespace morvik {

// Index of the first unit that the mapping would change, or n when there is none.
std::size_t findFirstFullWidthChange(const char16_t *text, std::size_t n) noexcept;
std::size_t findFirstHalfWidthChange(const char16_t *text, std::size_t n) noexcept;

// Writes the mapping of in[0..n) to out[0..n); in and out may be the same buffer.
void toFullWidth(const char16_t *in, char16_t *out, std::size_t n) noexcept;
void toHalfWidth(const char16_t *in, char16_t *out, std::size_t n) noexcept;

// The same routines on the baseline vector path, which the functions above use
// when the CPU lacks AVX2; tests call them directly so both paths are covered.
namespace portable {
std::size_t findFirstFullWidthChange(const char16_t *text, std::size_t n) noexcept;
std::size_t findFirstHalfWidthChange(const char16_t *text, std::size_t n) noexcept;
void toFullWidth(const char16_t *in, char16_t *out, std::size_t n) noexcept;
void toHalfWidth(const char16_t *in, char16_t *out, std::size_t n) noexcept;
} // namespace portable

} // namespace morvik
