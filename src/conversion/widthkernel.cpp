#include "widthkernel.h"

#include "widthmapping.h"

#include <cstdint>
#include <cstring>

// The mappings are branch-free on GCC/Clang vectors: a range test gives a lane mask,
// the mask picks the offset, and two equality masks pick the ideographic space and
// full stop. The same source serves SSE2 (always present on x86-64) and AVX2
// (chosen at run time when the CPU has it); tails of fewer units than a vector
// take the scalar mapping.

namespace morvik {
namespace {

#define MORVIK_INLINE inline __attribute__((always_inline))

// Every helper taking a 256-bit vector is inlined into an AVX2 function, so the
// warning about passing such vectors without AVX does not apply.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

using Vec128 = std::uint16_t __attribute__((vector_size(16)));
using Vec256 = std::uint16_t __attribute__((vector_size(32)));

// The same vectors seen as 64-bit words, to test whether any lane is set.
template <class V>
struct Words;
template <>
struct Words<Vec128> {
    using type = std::uint64_t __attribute__((vector_size(16)));
};
template <>
struct Words<Vec256> {
    using type = std::uint64_t __attribute__((vector_size(32)));
};

template <class V>
MORVIK_INLINE V load(const char16_t *p)
{
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class V>
MORVIK_INLINE void store(char16_t *p, V v)
{
    std::memcpy(p, &v, sizeof v);
}

// Comparisons give lanes of all ones or all zeros, as signed shorts.
template <class V, class Comparison>
MORVIK_INLINE V mask(Comparison m)
{
    return (V)m;
}

template <class V>
MORVIK_INLINE V select(V m, std::uint16_t whenSet, V otherwise)
{
    return (m & whenSet) | (~m & otherwise);
}

template <class V>
MORVIK_INLINE bool anyLaneSet(V m)
{
    const auto w = (typename Words<V>::type)m;
    std::uint64_t any = 0;
    for (std::size_t i = 0; i < sizeof(V) / 8; ++i)
        any |= w[i];
    return any != 0;
}

// Scalars are always std::uint16_t here: clang cannot compare a vector with a char16_t.
template <class V>
MORVIK_INLINE V equal(V c, std::uint16_t value)
{
    return mask<V>(c == value);
}

// Unsigned lo <= c <= hi, written as one wrapping subtraction and one comparison.
template <class V>
MORVIK_INLINE V inRange(V c, std::uint16_t lo, std::uint16_t hi)
{
    return mask<V>(V(c - lo) <= std::uint16_t(hi - lo));
}

struct FullWidth {
    static constexpr char16_t map(char16_t c) noexcept { return fullWidthOf(c); }
    static constexpr bool changes(char16_t c) noexcept { return c >= 0x20 && c <= 0x7E; }

    template <class V>
    MORVIK_INLINE static V map(V c)
    {
        V out = c + (inRange(c, 0x21, 0x7E) & std::uint16_t(widthOffset));
        out = select(equal(c, u' '), ideographicSpace, out);
        return select(equal(c, u'.'), ideographicFullStop, out);
    }

    template <class V>
    MORVIK_INLINE static V changes(V c)
    {
        return inRange(c, 0x20, 0x7E);
    }
};

struct HalfWidth {
    static constexpr char16_t map(char16_t c) noexcept { return halfWidthOf(c); }
    static constexpr bool changes(char16_t c) noexcept { return halfWidthOf(c) != c; }

    template <class V>
    MORVIK_INLINE static V map(V c)
    {
        V out = c - (inRange(c, 0xFF01, 0xFF5E) & std::uint16_t(widthOffset));
        out = select(equal(c, ideographicSpace), u' ', out);
        return select(equal(c, ideographicFullStop), u'.', out);
    }

    template <class V>
    MORVIK_INLINE static V changes(V c)
    {
        return inRange(c, 0xFF01, 0xFF5E) | equal(c, ideographicSpace)
            | equal(c, ideographicFullStop);
    }
};

template <class V, class Mapping>
MORVIK_INLINE void mapRange(const char16_t *in, char16_t *out, std::size_t n)
{
    constexpr std::size_t lanes = sizeof(V) / sizeof(char16_t);
    std::size_t i = 0;
    for (; i + lanes <= n; i += lanes)
        store(out + i, Mapping::map(load<V>(in + i)));
    for (; i < n; ++i)
        out[i] = Mapping::map(in[i]);
}

template <class V, class Mapping>
MORVIK_INLINE std::size_t findFirstChange(const char16_t *text, std::size_t n)
{
    constexpr std::size_t lanes = sizeof(V) / sizeof(char16_t);
    constexpr std::size_t block = 4 * lanes;
    std::size_t i = 0;
    // Whole blocks are tested together; the block that hits is searched unit by unit.
    for (; i + block <= n; i += block) {
        const V hits = Mapping::changes(load<V>(text + i))
            | Mapping::changes(load<V>(text + i + lanes))
            | Mapping::changes(load<V>(text + i + 2 * lanes))
            | Mapping::changes(load<V>(text + i + 3 * lanes));
        if (anyLaneSet(hits))
            break;
    }
    for (; i < n; ++i) {
        if (Mapping::changes(text[i]))
            return i;
    }
    return n;
}

#if defined(__x86_64__) || defined(__i386__)
#define MORVIK_HAVE_AVX2_PATH 1

__attribute__((target("avx2"))) void toFullWidthAvx2(const char16_t *in, char16_t *out, std::size_t n)
{
    mapRange<Vec256, FullWidth>(in, out, n);
}

__attribute__((target("avx2"))) void toHalfWidthAvx2(const char16_t *in, char16_t *out, std::size_t n)
{
    mapRange<Vec256, HalfWidth>(in, out, n);
}

__attribute__((target("avx2"))) std::size_t findFirstFullWidthChangeAvx2(const char16_t *text, std::size_t n)
{
    return findFirstChange<Vec256, FullWidth>(text, n);
}

__attribute__((target("avx2"))) std::size_t findFirstHalfWidthChangeAvx2(const char16_t *text, std::size_t n)
{
    return findFirstChange<Vec256, HalfWidth>(text, n);
}

bool cpuHasAvx2() noexcept
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

} // namespace

namespace portable {
std::size_t findFirstFullWidthChange(const char16_t *text, std::size_t n) noexcept
{
    return findFirstChange<Vec128, FullWidth>(text, n);
}

std::size_t findFirstHalfWidthChange(const char16_t *text, std::size_t n) noexcept
{
    return findFirstChange<Vec128, HalfWidth>(text, n);
}

void toFullWidth(const char16_t *in, char16_t *out, std::size_t n) noexcept
{
    mapRange<Vec128, FullWidth>(in, out, n);
}

void toHalfWidth(const char16_t *in, char16_t *out, std::size_t n) noexcept
{
    mapRange<Vec128, HalfWidth>(in, out, n);
}
} // namespace portable

std::size_t findFirstFullWidthChange(const char16_t *text, std::size_t n) noexcept
{
#ifdef MORVIK_HAVE_AVX2_PATH
    if (cpuHasAvx2())
        return findFirstFullWidthChangeAvx2(text, n);
#endif
    return portable::findFirstFullWidthChange(text, n);
}

std::size_t findFirstHalfWidthChange(const char16_t *text, std::size_t n) noexcept
{
#ifdef MORVIK_HAVE_AVX2_PATH
    if (cpuHasAvx2())
        return findFirstHalfWidthChangeAvx2(text, n);
#endif
    return portable::findFirstHalfWidthChange(text, n);
}

void toFullWidth(const char16_t *in, char16_t *out, std::size_t n) noexcept
{
#ifdef MORVIK_HAVE_AVX2_PATH
    if (cpuHasAvx2())
        return toFullWidthAvx2(in, out, n);
#endif
    portable::toFullWidth(in, out, n);
}

void toHalfWidth(const char16_t *in, char16_t *out, std::size_t n) noexcept
{
#ifdef MORVIK_HAVE_AVX2_PATH
    if (cpuHasAvx2())
        return toHalfWidthAvx2(in, out, n);
#endif
    portable::toHalfWidth(in, out, n);
}

} // namespace morvik
