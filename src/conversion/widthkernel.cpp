#include "widthkernel.h"

#include "widthmapping.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#if defined(__x86_64__) || defined(__i386__)
#define MORVIK_HAVE_WIDE_PATHS 1
#endif

// One source for every vector width: the mappings are written on GCC/Clang vectors
// and instantiated for SSE2 (always present on x86-64), AVX2 and AVX-512BW, the wide
// two chosen at run time. Selects are written as `mask ? a : b` on the comparison
// itself, so that AVX2 gets blends and AVX-512 compares into mask registers followed
// by masked moves. Tails shorter than a vector take the scalar mapping.

namespace morvik {
namespace {

#define MORVIK_INLINE inline __attribute__((always_inline))


using Vec128 = std::uint16_t __attribute__((vector_size(16)));
using Vec256 = std::uint16_t __attribute__((vector_size(32)));
using Vec512 = std::uint16_t __attribute__((vector_size(64)));

// What a lane comparison gives: all ones or all zeros per lane.
template <class V>
using Mask = decltype(V{} == V{});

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

template <class V>
MORVIK_INLINE V splat(std::uint16_t value)
{
    return V{} + value;
}

template <class V>
MORVIK_INLINE V select(Mask<V> m, V whenSet, V otherwise)
{
    return m ? whenSet : otherwise;
}

// Written out rather than through select(), so that GCC sees the unsigned minimum.
template <class V>
MORVIK_INLINE V minimum(V a, V b)
{
    return a < b ? a : b;
}

#ifdef __SSE2__
// SSE2 has no unsigned 16-bit minimum and GCC spells the generic one as a five-step
// blend; a saturating subtraction does it in two.
MORVIK_INLINE Vec128 minimum(Vec128 a, Vec128 b)
{
    return a - Vec128(_mm_subs_epu16(__m128i(a), __m128i(b)));
}
#endif

// Scalars are always std::uint16_t here: clang cannot compare a vector with a char16_t.
template <class V>
MORVIK_INLINE Mask<V> equal(V c, std::uint16_t value)
{
    return c == value;
}

// Unsigned lo <= c <= hi, written as one wrapping subtraction and one comparison.
template <class V>
MORVIK_INLINE Mask<V> inRange(V c, std::uint16_t lo, std::uint16_t hi)
{
    return V(c - lo) <= std::uint16_t(hi - lo);
}

// Whether any lane of least is at most limit; tested once per chunk.
template <class V>
MORVIK_INLINE bool anyLaneAtMost(V least, std::uint16_t limit)
{
    const Mask<V> atMost = least <= limit;
    std::uint64_t words[sizeof(V) / 8];
    std::memcpy(words, &atMost, sizeof words);
    std::uint64_t any = 0;
    for (std::uint64_t w : words)
        any |= w;
    return any != 0;
}

// Each mapping has a scalar and a vector form of the same table, and a scan that tells
// whether a run of vectors holds a unit that would change. The scan keeps running
// minima of keys that are small exactly for the changing units, so the loop does two
// or three cheap operations per vector and tests its result only once per chunk.

struct FullWidth {
    static constexpr char16_t map(char16_t c) noexcept { return fullWidthOf(c); }
    static constexpr bool changes(char16_t c) noexcept { return c >= 0x20 && c <= 0x7E; }

    template <class V>
    MORVIK_INLINE static V map(V c)
    {
        V out = select<V>(inRange(c, 0x21, 0x7E), c + std::uint16_t(widthOffset), c);
        out = select<V>(equal(c, u' '), splat<V>(ideographicSpace), out);
        return select<V>(equal(c, u'.'), splat<V>(ideographicFullStop), out);
    }

    // Space to tilde are the units that change: c - 0x20 is then at most 0x5E.
    template <class V>
    struct Scan {
        V least;

        MORVIK_INLINE static V key(V c) { return c - std::uint16_t(0x20); }
        MORVIK_INLINE explicit Scan(V c) : least(key(c)) { }
        MORVIK_INLINE void add(V c) { least = minimum(least, key(c)); }
        MORVIK_INLINE void add(const Scan &other) { least = minimum(least, other.least); }
        MORVIK_INLINE bool found() const { return anyLaneAtMost(least, 0x7E - 0x20); }
    };
};

struct HalfWidth {
    static constexpr char16_t map(char16_t c) noexcept { return halfWidthOf(c); }
    static constexpr bool changes(char16_t c) noexcept { return halfWidthOf(c) != c; }

    template <class V>
    MORVIK_INLINE static V map(V c)
    {
        V out = select<V>(inRange(c, 0xFF01, 0xFF5E), c - std::uint16_t(widthOffset), c);
        out = select<V>(equal(c, ideographicSpace), splat<V>(u' '), out);
        return select<V>(equal(c, ideographicFullStop), splat<V>(u'.'), out);
    }

    // The full-width forms give c - 0xFF01 at most 0x5D. The ideographic space and full
    // stop differ only in bit 1, so (c ^ 0x3000) | 2 is 2 for them and larger otherwise.
    template <class V>
    struct Scan {
        V leastForm;
        V leastIdeographic;

        MORVIK_INLINE static V formKey(V c) { return c - std::uint16_t(0xFF01); }
        MORVIK_INLINE static V ideographicKey(V c) { return (c ^ std::uint16_t(ideographicSpace)) | std::uint16_t(2); }
        MORVIK_INLINE explicit Scan(V c) : leastForm(formKey(c)), leastIdeographic(ideographicKey(c)) { }
        MORVIK_INLINE void add(V c)
        {
            leastForm = minimum(leastForm, formKey(c));
            leastIdeographic = minimum(leastIdeographic, ideographicKey(c));
        }
        MORVIK_INLINE void add(const Scan &other)
        {
            leastForm = minimum(leastForm, other.leastForm);
            leastIdeographic = minimum(leastIdeographic, other.leastIdeographic);
        }
        MORVIK_INLINE bool found() const
        {
            return anyLaneAtMost(leastForm, 0xFF5E - 0xFF01) || anyLaneAtMost(leastIdeographic, 2);
        }
    };
};

// How many units lie before p reaches a multiple of the vector size. A 64-byte access
// that straddles two cache lines costs about twice as much, and QString's text (like
// malloc's blocks) is only 16-byte aligned, so the wide paths first take a few units
// one by one.
template <class V>
MORVIK_INLINE std::size_t unitsBeforeAlignment(const void *p, std::size_t n)
{
    const std::size_t past = reinterpret_cast<std::uintptr_t>(p) % sizeof(V);
    return std::min(n, (sizeof(V) - past) % sizeof(V) / sizeof(char16_t));
}

// The stores are the ones aligned: a store that straddles two lines costs more than a load.
template <class V, class Mapping>
MORVIK_INLINE void mapRange(const char16_t *in, char16_t *out, std::size_t n)
{
    constexpr std::size_t lanes = sizeof(V) / sizeof(char16_t);
    std::size_t i = 0;
    for (const std::size_t head = unitsBeforeAlignment<V>(out, n); i < head; ++i)
        out[i] = Mapping::map(in[i]);
    for (; i + lanes <= n; i += lanes)
        store(out + i, Mapping::map(load<V>(in + i)));
    for (; i < n; ++i)
        out[i] = Mapping::map(in[i]);
}

// Whether text[0..n) holds a unit that changes; n is a multiple of two vectors. Two
// scans take turns, so that neither waits on the other's last minimum. They start from
// the first vectors, not from a constant: on some CPUs setting all bits of a register
// waits for that register's last value, which would chain each chunk to the one before.
template <class V, class Mapping>
MORVIK_INLINE bool anyChange(const char16_t *text, std::size_t n)
{
    constexpr std::size_t lanes = sizeof(V) / sizeof(char16_t);
    typename Mapping::template Scan<V> even(load<V>(text));
    typename Mapping::template Scan<V> odd(load<V>(text + lanes));
    for (std::size_t i = 2 * lanes; i < n; i += 2 * lanes) {
        even.add(load<V>(text + i));
        odd.add(load<V>(text + i + lanes));
    }
    even.add(odd);
    return even.found();
}

template <class V, class Mapping>
MORVIK_INLINE std::size_t findFirstChange(const char16_t *text, std::size_t n)
{
    // About 1 KiB per test: long enough that the test costs little beside the scan,
    // short enough that searching the chunk that hits unit by unit costs little too.
    constexpr std::size_t step = 2 * sizeof(V) / sizeof(char16_t);
    constexpr std::size_t chunk = std::max<std::size_t>(512, step);
    std::size_t i = 0;
    for (const std::size_t head = unitsBeforeAlignment<V>(text, n); i < head; ++i) {
        if (Mapping::changes(text[i]))
            return i;
    }
    while (n - i >= step) {
        const std::size_t length = std::min(chunk, (n - i) / step * step);
        if (anyChange<V, Mapping>(text + i, length))
            break;
        i += length;
    }
    // The chunk that holds a change (or the short tail) is searched unit by unit.
    for (; i < n; ++i) {
        if (Mapping::changes(text[i]))
            return i;
    }
    return n;
}

} // namespace

namespace {
namespace portable {
bool cpuSupports() noexcept
{
    return true;
}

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
} // namespace

#ifdef MORVIK_HAVE_WIDE_PATHS
#define MORVIK_TARGET(isa) __attribute__((target(isa)))
#else
// Elsewhere the wide paths are never chosen; they exist so that tests still link.
#define MORVIK_TARGET(isa)
#endif

namespace {
namespace avx2 {
bool cpuSupports() noexcept
{
#ifdef MORVIK_HAVE_WIDE_PATHS
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

MORVIK_TARGET("avx2") std::size_t findFirstFullWidthChange(const char16_t *text, std::size_t n) noexcept
{
    return findFirstChange<Vec256, FullWidth>(text, n);
}

MORVIK_TARGET("avx2") std::size_t findFirstHalfWidthChange(const char16_t *text, std::size_t n) noexcept
{
    return findFirstChange<Vec256, HalfWidth>(text, n);
}

MORVIK_TARGET("avx2") void toFullWidth(const char16_t *in, char16_t *out, std::size_t n) noexcept
{
    mapRange<Vec256, FullWidth>(in, out, n);
}

MORVIK_TARGET("avx2") void toHalfWidth(const char16_t *in, char16_t *out, std::size_t n) noexcept
{
    mapRange<Vec256, HalfWidth>(in, out, n);
}
} // namespace avx2
} // namespace

namespace {
namespace avx512 {
bool cpuSupports() noexcept
{
#ifdef MORVIK_HAVE_WIDE_PATHS
    static const bool has = __builtin_cpu_supports("avx512bw");
    return has;
#else
    return false;
#endif
}

MORVIK_TARGET("avx512bw") std::size_t findFirstFullWidthChange(const char16_t *text, std::size_t n) noexcept
{
    return findFirstChange<Vec512, FullWidth>(text, n);
}

MORVIK_TARGET("avx512bw") std::size_t findFirstHalfWidthChange(const char16_t *text, std::size_t n) noexcept
{
    return findFirstChange<Vec512, HalfWidth>(text, n);
}

MORVIK_TARGET("avx512bw") void toFullWidth(const char16_t *in, char16_t *out, std::size_t n) noexcept
{
    mapRange<Vec512, FullWidth>(in, out, n);
}

MORVIK_TARGET("avx512bw") void toHalfWidth(const char16_t *in, char16_t *out, std::size_t n) noexcept
{
    mapRange<Vec512, HalfWidth>(in, out, n);
}
} // namespace avx512
} // namespace

const std::array<KernelPath, 3> &kernelPaths() noexcept
{
    static constexpr std::array<KernelPath, 3> paths = {{
        {"SSE2", portable::cpuSupports, portable::findFirstFullWidthChange, portable::findFirstHalfWidthChange,
         portable::toFullWidth, portable::toHalfWidth},
        {"AVX2", avx2::cpuSupports, avx2::findFirstFullWidthChange, avx2::findFirstHalfWidthChange, avx2::toFullWidth,
         avx2::toHalfWidth},
        {"AVX-512BW", avx512::cpuSupports, avx512::findFirstFullWidthChange, avx512::findFirstHalfWidthChange,
         avx512::toFullWidth, avx512::toHalfWidth},
    }};
    return paths;
}

// Chosen once; the first path is always supported.
const KernelPath &chosenKernelPath() noexcept
{
    static const KernelPath &chosen = [] () -> const KernelPath & {
        const auto &paths = kernelPaths();
        const auto widest = std::find_if(paths.rbegin(), paths.rend(), [](const KernelPath &p) { return p.supported(); });
        return *widest;
    }();
    return chosen;
}

std::size_t findFirstFullWidthChange(const char16_t *text, std::size_t n) noexcept
{
    return chosenKernelPath().findFull(text, n);
}

std::size_t findFirstHalfWidthChange(const char16_t *text, std::size_t n) noexcept
{
    return chosenKernelPath().findHalf(text, n);
}

void toFullWidth(const char16_t *in, char16_t *out, std::size_t n) noexcept
{
    chosenKernelPath().toFull(in, out, n);
}

void toHalfWidth(const char16_t *in, char16_t *out, std::size_t n) noexcept
{
    chosenKernelPath().toHalf(in, out, n);
}

} // namespace morvik
