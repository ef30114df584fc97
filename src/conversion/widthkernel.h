#pragma once

#include <array>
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

using FindChange = std::size_t (*)(const char16_t *text, std::size_t n) noexcept;
using MapRange = void (*)(const char16_t *in, char16_t *out, std::size_t n) noexcept;

// The four functions above for one instruction set.
struct KernelPath {
    const char *name;
    bool (*supported)() noexcept; // whether this CPU can run it
    FindChange findFull;
    FindChange findHalf;
    MapRange toFull;
    MapRange toHalf;
};

// Every path, narrowest first: SSE2 (plain vector code off x86), AVX2, AVX-512BW. The
// functions above use chosenKernelPath(), the widest that the CPU supports. Tests,
// fuzzers and benchmarks loop over them all, calling only the supported ones.
const std::array<KernelPath, 3> &kernelPaths() noexcept;
const KernelPath &chosenKernelPath() noexcept;

} // namespace morvik
