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

// The functions above use the widest of these paths that the CPU has. Tests call each
// path directly, so that all of them are checked on a CPU that has them; calling a
// path whose cpuSupports() is false is not allowed.

// SSE2, which every x86-64 CPU has (plain vector code elsewhere).
namespace portable {
bool cpuSupports() noexcept;
std::size_t findFirstFullWidthChange(const char16_t *text, std::size_t n) noexcept;
std::size_t findFirstHalfWidthChange(const char16_t *text, std::size_t n) noexcept;
void toFullWidth(const char16_t *in, char16_t *out, std::size_t n) noexcept;
void toHalfWidth(const char16_t *in, char16_t *out, std::size_t n) noexcept;
} // namespace portable

namespace avx2 {
bool cpuSupports() noexcept;
std::size_t findFirstFullWidthChange(const char16_t *text, std::size_t n) noexcept;
std::size_t findFirstHalfWidthChange(const char16_t *text, std::size_t n) noexcept;
void toFullWidth(const char16_t *in, char16_t *out, std::size_t n) noexcept;
void toHalfWidth(const char16_t *in, char16_t *out, std::size_t n) noexcept;
} // namespace avx2

// AVX-512BW: 32 units per vector, selects through mask registers.
namespace avx512 {
bool cpuSupports() noexcept;
std::size_t findFirstFullWidthChange(const char16_t *text, std::size_t n) noexcept;
std::size_t findFirstHalfWidthChange(const char16_t *text, std::size_t n) noexcept;
void toFullWidth(const char16_t *in, char16_t *out, std::size_t n) noexcept;
void toHalfWidth(const char16_t *in, char16_t *out, std::size_t n) noexcept;
} // namespace avx512

} // namespace morvik
