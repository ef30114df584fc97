#include "engine/utf8filterkernel.h"

#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#define MORVIK_HAVE_VECTOR_PATHS 1
#define MORVIK_TARGET(isa) __attribute__((target(isa)))
#else
#define MORVIK_TARGET(isa)
#endif

// One loop for each direction (utf8filterloops.h), compiled for three vector widths
// and, on the widest, once more with VBMI2's byte compression.
// A vector without changes is stored as it is. The AVX2 and AVX-512BW paths convert
// the vectors that hold changes with byte shuffles: towards full width sixteen bytes
// at a time, each ASCII character that changes expanded to its three bytes; towards
// half width a whole vector, each form that becomes ASCII written at its lead and its
// continuation bytes packed out. The SSE2 path, which has no byte shuffles, finds the
// changes a vector at a time and converts them through the tables. Changes outside
// those forms (narrowed mappings) go through the tables too, and the last bytes,
// fewer than a vector, through the reference path, which needs no state to resume.

namespace morvik::converter {

#ifdef MORVIK_HAVE_VECTOR_PATHS
namespace {

#define MORVIK_INLINE inline __attribute__((always_inline))

using Step = Utf8WidthFilter::Step;
using Find = Utf8WidthFilter::Find;

MORVIK_INLINE unsigned lowestBit(std::uint64_t mask)
{
    return unsigned(__builtin_ctzll(mask));
}

// For a group of four bytes at 4 * g in a vector, and the bits of those that expand:
// where each output byte comes from in the vectors of leads, second and third bytes
// (-1: from another), and how many bytes the group becomes.
struct ExpandTable {
    signed char order[4][16][3][16]{};
    unsigned char length[16]{};
    constexpr ExpandTable()
    {
        for (unsigned g = 0; g < 4; ++g) {
            for (unsigned m = 0; m < 16; ++m) {
                for (auto &part : order[g][m]) {
                    for (auto &index : part)
                        index = -1;
                }
                unsigned at = 0;
                for (unsigned j = 0; j < 4; ++j) {
                    const unsigned parts = (m >> j) & 1 ? 3 : 1;
                    for (unsigned k = 0; k < parts; ++k)
                        order[g][m][k][at++] = static_cast<signed char>(4 * g + j);
                }
                length[m] = static_cast<unsigned char>(at);
            }
        }
    }
};
constexpr ExpandTable expandTable;

// Sixteen ASCII characters to their three-byte forms, with byte shuffles. Only the
// AVX2 and AVX-512BW paths call convert().
struct Expander {
    __m128i shiftedRows, changedRows, highBit, nibble;
    __m128i special[2], specialOn[2], specialBytes[2][3];
    bool allExpand;

    // SSE2 only, so that the SSE2 path may make one.
    explicit Expander(const Utf8FilterTables &t)
    {
        shiftedRows = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t.shiftedByNibble.data()));
        changedRows = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t.changedByNibble.data()));
        highBit = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, char(128), 0, 0, 0, 0, 0, 0, 0, 0);
        nibble = _mm_set1_epi8(0x0F);
        allExpand = t.allChangesExpand;
        for (std::size_t i = 0; i < 2; ++i) {
            const Utf8FilterTables::Special &s = t.specials[i];
            special[i] = _mm_set1_epi8(char(s.byte));
            specialOn[i] = _mm_set1_epi8(i < t.specialCount ? char(-1) : 0);
            for (std::size_t k = 0; k < 3; ++k)
                specialBytes[i][k] = _mm_set1_epi8(char(s.utf8[k]));
        }
    }

    // Converts sixteen bytes: each ASCII character that expands becomes its three
    // bytes, every other byte is copied. Stops before a change that does not expand
    // (with narrowed mappings only), at a multiple of four bytes; returns how many
    // bytes it took and moves o past what it wrote. Up to 16 bytes after that may be
    // overwritten.
    MORVIK_TARGET("avx2") MORVIK_INLINE std::size_t convert(__m128i x, unsigned char *&o) const
    {
        const __m128i low = _mm_and_si128(x, nibble);
        const __m128i high = _mm_and_si128(_mm_srli_epi16(x, 4), nibble);
        const __m128i isSpecial0 = _mm_and_si128(_mm_cmpeq_epi8(x, special[0]), specialOn[0]);
        const __m128i isSpecial1 = _mm_and_si128(_mm_cmpeq_epi8(x, special[1]), specialOn[1]);
        const __m128i shifted = _mm_and_si128(_mm_shuffle_epi8(shiftedRows, low), _mm_shuffle_epi8(highBit, high));
        const __m128i expands = _mm_or_si128(_mm_or_si128(isSpecial0, isSpecial1),
                                             _mm_xor_si128(_mm_cmpeq_epi8(shifted, _mm_setzero_si128()), _mm_set1_epi8(-1)));
        const unsigned mask = unsigned(_mm_movemask_epi8(expands));
        std::size_t size = 16;
        if (!allExpand) {
            const __m128i changed = _mm_and_si128(_mm_shuffle_epi8(changedRows, low), _mm_shuffle_epi8(highBit, high));
            const unsigned others = ~mask & unsigned(_mm_movemask_epi8(_mm_xor_si128(
                                                      _mm_cmpeq_epi8(changed, _mm_setzero_si128()), _mm_set1_epi8(-1))));
            size = std::size_t(__builtin_ctz(others | 0x10000u)) & ~std::size_t(3);
        }

        // c + U+FEE0 is U+FF00 + (c - 0x20): EF, then BC or BD, then 80 + the low six bits.
        // A byte that is copied keeps itself as its lead and has no other parts.
        __m128i lead = _mm_set1_epi8(char(0xEF));
        __m128i second = _mm_sub_epi8(_mm_set1_epi8(char(0xBC)), _mm_cmpgt_epi8(x, _mm_set1_epi8(0x5F)));
        __m128i third = _mm_or_si128(_mm_set1_epi8(char(0x80)), _mm_and_si128(_mm_sub_epi8(x, _mm_set1_epi8(0x20)), _mm_set1_epi8(0x3F)));
        lead = _mm_blendv_epi8(_mm_blendv_epi8(lead, specialBytes[0][0], isSpecial0), specialBytes[1][0], isSpecial1);
        second = _mm_blendv_epi8(_mm_blendv_epi8(second, specialBytes[0][1], isSpecial0), specialBytes[1][1], isSpecial1);
        third = _mm_blendv_epi8(_mm_blendv_epi8(third, specialBytes[0][2], isSpecial0), specialBytes[1][2], isSpecial1);
        lead = _mm_blendv_epi8(x, lead, expands);

        const auto group = [&](std::size_t g) MORVIK_TARGET("avx2") {
            const unsigned m = (mask >> (4 * g)) & 15;
            const auto &order = expandTable.order[g][m];
            const auto index = [](const signed char *a) MORVIK_TARGET("avx2") {
                return _mm_loadu_si128(reinterpret_cast<const __m128i *>(a));
            };
            const __m128i bytes = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(lead, index(order[0])),
                                                            _mm_shuffle_epi8(second, index(order[1]))),
                                               _mm_shuffle_epi8(third, index(order[2])));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o), bytes);
            o += expandTable.length[m];
        };
        if (size == 16) {
            group(0);
            group(1);
            group(2);
            group(3);
        } else {
            for (std::size_t g = 0; g < size / 4; ++g)
                group(g);
        }
        return size;
    }
};

// The positions of the set bits of every byte, for shuffling kept bytes together.
struct CompactTable {
    unsigned char index[256][8]{};
    unsigned char count[256]{};
    constexpr CompactTable()
    {
        for (unsigned m = 0; m < 256; ++m) {
            unsigned k = 0;
            for (unsigned bit = 0; bit < 8; ++bit) {
                if (m & (1u << bit))
                    index[m][k++] = static_cast<unsigned char>(bit);
            }
            count[m] = static_cast<unsigned char>(k);
        }
    }
};
constexpr CompactTable compactTable;

// Stores the bytes of lane whose bits are set in keep (16 bits) one after another at
// o, and returns the end of them; up to 16 bytes after each half may be overwritten.
MORVIK_TARGET("ssse3") MORVIK_INLINE unsigned char *compact(__m128i lane, unsigned keep, unsigned char *o)
{
    const unsigned low = keep & 0xFF;
    const unsigned high = (keep >> 8) & 0xFF;
    const __m128i lowIndex = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(compactTable.index[low]));
    const __m128i highIndex = _mm_add_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(compactTable.index[high])),
                                           _mm_set1_epi8(8));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o), _mm_shuffle_epi8(lane, lowIndex));
    o += compactTable.count[low];
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o), _mm_shuffle_epi8(lane, highIndex));
    return o + compactTable.count[high];
}

// How many bytes of a block of width bytes to take: up to the first sequence that
// needs the table, and not a lead in the last two bytes, whose sequence goes on in
// the next block. Drops the continuation bytes of the leads taken from keep.
MORVIK_INLINE std::size_t takeBlock(std::uint64_t &leads, std::uint64_t others, std::size_t width, std::uint64_t &keep)
{
    const std::uint64_t all = width == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << width) - 1;
    const std::uint64_t stop = (leads & (std::uint64_t(3) << (width - 2))) | others;
    const std::size_t end = stop == 0 ? width : lowestBit(stop);
    const std::uint64_t inside = end == 64 ? all : (std::uint64_t(1) << end) - 1;
    leads &= inside;
    keep = ~((leads << 1) | (leads << 2)) & inside;
    return end;
}

// The vector widths. Each gives loads, stores and the bit masks of the bytes where a
// change may start.
struct Sse2 {
    using V = __m128i;
    static constexpr std::size_t width = 16;

    struct Full {
        explicit Full(const Utf8FilterTables &) { }
        // Printable ASCII; the table tells which of it changes.
        MORVIK_INLINE std::uint64_t stops(V v) const
        {
            const V d = _mm_sub_epi8(v, _mm_set1_epi8(0x20));
            return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(0x5E)), d)));
        }
    };

    static MORVIK_INLINE V load(const unsigned char *p) { return _mm_loadu_si128(reinterpret_cast<const V *>(p)); }
    static MORVIK_INLINE void store(unsigned char *p, V v) { _mm_storeu_si128(reinterpret_cast<V *>(p), v); }
    // E3 80, EF BC or EF BD.
    static MORVIK_INLINE std::uint64_t halfStops(V v, V next)
    {
        const V e3 = _mm_and_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(char(0xE3))), _mm_cmpeq_epi8(next, _mm_set1_epi8(char(0x80))));
        const V ef = _mm_and_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(char(0xEF))),
                                   _mm_cmpeq_epi8(_mm_or_si128(next, _mm_set1_epi8(1)), _mm_set1_epi8(char(0xBD))));
        return unsigned(_mm_movemask_epi8(_mm_or_si128(e3, ef)));
    }
};

struct Avx2 {
    using V = __m256i;
    static constexpr std::size_t width = 32;

    // The ASCII characters that change, looked up by nibbles.
    struct Full {
        V rows, highBit, nibble;
        MORVIK_TARGET("avx2") explicit Full(const Utf8FilterTables &t)
        {
            rows = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(t.changedByNibble.data())));
            highBit = _mm256_broadcastsi128_si256(_mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, char(128), 0, 0, 0, 0, 0, 0, 0, 0));
            nibble = _mm256_set1_epi8(0x0F);
        }
        MORVIK_TARGET("avx2") MORVIK_INLINE std::uint64_t stops(V v) const
        {
            const V low = _mm256_and_si256(v, nibble);
            const V high = _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble);
            const V bits = _mm256_and_si256(_mm256_shuffle_epi8(rows, low), _mm256_shuffle_epi8(highBit, high));
            return ~std::uint64_t(unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bits, _mm256_setzero_si256()))))
                & 0xFFFFFFFFu;
        }
    };

    MORVIK_TARGET("avx2") static MORVIK_INLINE V load(const unsigned char *p)
    {
        return _mm256_loadu_si256(reinterpret_cast<const V *>(p));
    }
    MORVIK_TARGET("avx2") static MORVIK_INLINE void store(unsigned char *p, V v)
    {
        _mm256_storeu_si256(reinterpret_cast<V *>(p), v);
    }
    MORVIK_TARGET("avx2") static MORVIK_INLINE std::uint64_t halfStops(V v, V next)
    {
        const V e3 = _mm256_and_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(char(0xE3))),
                                      _mm256_cmpeq_epi8(next, _mm256_set1_epi8(char(0x80))));
        const V ef = _mm256_and_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(char(0xEF))),
                                      _mm256_cmpeq_epi8(_mm256_or_si256(next, _mm256_set1_epi8(1)),
                                                        _mm256_set1_epi8(char(0xBD))));
        return unsigned(_mm256_movemask_epi8(_mm256_or_si256(e3, ef)));
    }

    // Towards half width, 32 bytes at once with byte shuffles: every full-width form or
    // ideographic character that becomes one ASCII byte is replaced by it at its lead
    // and its two continuation bytes are dropped.
    struct Half {
        // The text, the text with every character that becomes one ASCII byte replaced
        // by that byte at its lead, the bits of those leads, and of the other sequences
        // that change, which need the table.
        struct Block {
            V x, y;
            std::uint64_t leads, others;
        };
        V rows, highBit, special[2], specialValue[2];
        std::uint64_t allNarrow;
        std::size_t specials;
        MORVIK_TARGET("avx2") explicit Half(const Utf8FilterTables &t)
        {
            rows = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(t.narrowedByNibble.data())));
            highBit = _mm256_broadcastsi128_si256(_mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, char(128), 0, 0, 0, 0, 0, 0, 0, 0));
            specials = t.narrowSpecialCount;
            for (std::size_t i = 0; i < 2; ++i) {
                special[i] = _mm256_set1_epi8(char(t.narrowSpecials[i].third));
                specialValue[i] = _mm256_set1_epi8(char(t.narrowSpecials[i].ascii));
            }
            allNarrow = t.allChangesNarrow;
        }
        MORVIK_TARGET("avx2") MORVIK_INLINE Block block(const unsigned char *in) const
        {
            const V x = load(in), x1 = load(in + 1), x2 = load(in + 2);
            const V isEF = _mm256_and_si256(_mm256_cmpeq_epi8(x, _mm256_set1_epi8(char(0xEF))),
                                            _mm256_cmpeq_epi8(_mm256_or_si256(x1, _mm256_set1_epi8(1)), _mm256_set1_epi8(char(0xBD))));
            const V isE3 = _mm256_and_si256(_mm256_cmpeq_epi8(x, _mm256_set1_epi8(char(0xE3))),
                                            _mm256_cmpeq_epi8(x1, _mm256_set1_epi8(char(0x80))));
            const V third = _mm256_cmpeq_epi8(_mm256_and_si256(x2, _mm256_set1_epi8(char(0xC0))), _mm256_set1_epi8(char(0x80)));
            const std::uint64_t candidates = unsigned(_mm256_movemask_epi8(_mm256_and_si256(_mm256_or_si256(isEF, isE3), third)));
            if (candidates == 0)
                return {x, x, 0, 0};
            const V odd = _mm256_and_si256(x1, _mm256_set1_epi8(1));
            const V low = _mm256_and_si256(x2, _mm256_set1_epi8(0x0F));
            const V high = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(x2, 4), _mm256_set1_epi8(3)), _mm256_slli_epi16(odd, 2));
            const V bits = _mm256_and_si256(_mm256_shuffle_epi8(rows, low), _mm256_shuffle_epi8(highBit, high));
            V narrow = _mm256_andnot_si256(_mm256_cmpeq_epi8(bits, _mm256_setzero_si256()), _mm256_and_si256(isEF, third));
            V value = _mm256_add_epi8(_mm256_sub_epi8(x2, _mm256_set1_epi8(0x20)),
                                      _mm256_and_si256(_mm256_cmpeq_epi8(x1, _mm256_set1_epi8(char(0xBC))), _mm256_set1_epi8(char(0xC0))));
            for (std::size_t i = 0; i < specials; ++i) {
                const V hit = _mm256_and_si256(isE3, _mm256_cmpeq_epi8(x2, special[i]));
                narrow = _mm256_or_si256(narrow, hit);
                value = _mm256_blendv_epi8(value, specialValue[i], hit);
            }
            const std::uint64_t leads = unsigned(_mm256_movemask_epi8(narrow));
            return {x, _mm256_blendv_epi8(x, value, narrow), leads, allNarrow ? 0 : candidates & ~leads};
        }
        MORVIK_TARGET("avx2") MORVIK_INLINE static unsigned char *compactBlock(V y, std::uint64_t keep, unsigned char *o)
        {
            o = compact(_mm256_castsi256_si128(y), unsigned(keep), o);
            return compact(_mm256_extracti128_si256(y, 1), unsigned(keep >> 16), o);
        }
    };
};

struct Avx512 {
    using V = __m512i;
    static constexpr std::size_t width = 64;

    struct Full {
        V rows, highBit, nibble;
        MORVIK_TARGET("avx512bw") explicit Full(const Utf8FilterTables &t)
        {
            // Each 128-bit lane looks up in its own copy of the tables.
            alignas(64) unsigned char lanes[2][64];
            for (std::size_t i = 0; i < 64; ++i) {
                lanes[0][i] = t.changedByNibble[i % 16];
                lanes[1][i] = i % 16 < 8 ? static_cast<unsigned char>(1u << (i % 16)) : 0;
            }
            rows = _mm512_loadu_si512(lanes[0]);
            highBit = _mm512_loadu_si512(lanes[1]);
            nibble = _mm512_set1_epi8(0x0F);
        }
        MORVIK_TARGET("avx512bw") MORVIK_INLINE std::uint64_t stops(V v) const
        {
            const V low = _mm512_and_si512(v, nibble);
            const V high = _mm512_and_si512(_mm512_srli_epi16(v, 4), nibble);
            return _mm512_test_epi8_mask(_mm512_shuffle_epi8(rows, low), _mm512_shuffle_epi8(highBit, high));
        }
    };

    MORVIK_TARGET("avx512bw") static MORVIK_INLINE V load(const unsigned char *p) { return _mm512_loadu_si512(p); }
    MORVIK_TARGET("avx512bw") static MORVIK_INLINE void store(unsigned char *p, V v) { _mm512_storeu_si512(p, v); }
    MORVIK_TARGET("avx512bw") static MORVIK_INLINE std::uint64_t halfStops(V v, V next)
    {
        const __mmask64 e3 = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(char(0xE3)))
            & _mm512_cmpeq_epi8_mask(next, _mm512_set1_epi8(char(0x80)));
        const __mmask64 ef = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(char(0xEF)))
            & _mm512_cmpeq_epi8_mask(_mm512_or_si512(next, _mm512_set1_epi8(1)), _mm512_set1_epi8(char(0xBD)));
        return e3 | ef;
    }

    // Towards half width: as Avx2::Half, for 64 bytes.
    struct Half {
        struct Block {
            V x, y;
            std::uint64_t leads, others;
        };
        V rows, highBit, special[2], specialValue[2];
        std::uint64_t allNarrow;
        std::size_t specials;
        MORVIK_TARGET("avx512bw") explicit Half(const Utf8FilterTables &t)
        {
            alignas(64) unsigned char lanes[2][64];
            for (std::size_t i = 0; i < 64; ++i) {
                lanes[0][i] = t.narrowedByNibble[i % 16];
                lanes[1][i] = i % 16 < 8 ? static_cast<unsigned char>(1u << (i % 16)) : 0;
            }
            rows = _mm512_loadu_si512(lanes[0]);
            highBit = _mm512_loadu_si512(lanes[1]);
            specials = t.narrowSpecialCount;
            for (std::size_t i = 0; i < 2; ++i) {
                special[i] = _mm512_set1_epi8(char(t.narrowSpecials[i].third));
                specialValue[i] = _mm512_set1_epi8(char(t.narrowSpecials[i].ascii));
            }
            allNarrow = t.allChangesNarrow;
        }
        MORVIK_TARGET("avx512bw") MORVIK_INLINE Block block(const unsigned char *in) const
        {
            const V x = load(in), x1 = load(in + 1), x2 = load(in + 2);
            const __mmask64 isEF = _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(char(0xEF)))
                & _mm512_cmpeq_epi8_mask(_mm512_or_si512(x1, _mm512_set1_epi8(1)), _mm512_set1_epi8(char(0xBD)));
            const __mmask64 isE3 = _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(char(0xE3)))
                & _mm512_cmpeq_epi8_mask(x1, _mm512_set1_epi8(char(0x80)));
            const __mmask64 third = _mm512_cmpeq_epi8_mask(_mm512_and_si512(x2, _mm512_set1_epi8(char(0xC0))),
                                                           _mm512_set1_epi8(char(0x80)));
            const __mmask64 candidates = (isEF | isE3) & third;
            if (candidates == 0)
                return {x, x, 0, 0};
            const V odd = _mm512_and_si512(x1, _mm512_set1_epi8(1));
            const V low = _mm512_and_si512(x2, _mm512_set1_epi8(0x0F));
            const V high = _mm512_or_si512(_mm512_and_si512(_mm512_srli_epi16(x2, 4), _mm512_set1_epi8(3)), _mm512_slli_epi16(odd, 2));
            __mmask64 narrow = _mm512_test_epi8_mask(_mm512_shuffle_epi8(rows, low), _mm512_shuffle_epi8(highBit, high)) & isEF & third;
            V value = _mm512_sub_epi8(x2, _mm512_set1_epi8(0x20));
            value = _mm512_mask_sub_epi8(value, _mm512_cmpeq_epi8_mask(x1, _mm512_set1_epi8(char(0xBC))), value, _mm512_set1_epi8(0x40));
            for (std::size_t i = 0; i < specials; ++i) {
                const __mmask64 hit = isE3 & _mm512_cmpeq_epi8_mask(x2, special[i]);
                narrow |= hit;
                value = _mm512_mask_mov_epi8(value, hit, specialValue[i]);
            }
            return {x, _mm512_mask_mov_epi8(x, narrow, value), narrow, allNarrow ? 0 : candidates & ~narrow};
        }
        MORVIK_TARGET("avx512bw") MORVIK_INLINE static unsigned char *compactBlock(V y, std::uint64_t keep, unsigned char *o)
        {
            // Through memory: GCC 12 warns about its own lane extraction.
            alignas(64) unsigned char bytes[64];
            _mm512_storeu_si512(bytes, y);
            for (std::size_t lane = 0; lane < 4; ++lane)
                o = compact(_mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + 16 * lane)), unsigned(keep >> (16 * lane)), o);
            return o;
        }
    };
};

MORVIK_INLINE unsigned char *put(unsigned char *o, const Utf8Bytes &bytes)
{
    std::memcpy(o, bytes.data(), 4);
    return o + bytes[3];
}

MORVIK_INLINE Step finish(const Utf8FilterTables &t, const unsigned char *in, std::size_t p, std::size_t n,
                          unsigned char *out, unsigned char *o, bool atEnd)
{
    const Step rest = utf8reference::convert(t, in + p, n - p, o, atEnd);
    return {p + rest.consumed, std::size_t(o - out) + rest.written};
}

} // namespace

#if defined(__clang__)
#define MORVIK_BEGIN_AVX2 _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define MORVIK_BEGIN_AVX512 _Pragma("clang attribute push(__attribute__((target(\"avx512bw\"))), apply_to = function)")
#define MORVIK_BEGIN_VBMI2 \
    _Pragma("clang attribute push(__attribute__((target(\"avx512bw,avx512vbmi2,popcnt\"))), apply_to = function)")
#define MORVIK_END_TARGET _Pragma("clang attribute pop")
#else
#define MORVIK_BEGIN_AVX2 _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define MORVIK_BEGIN_AVX512 _Pragma("GCC push_options") _Pragma("GCC target(\"avx512bw\")")
#define MORVIK_BEGIN_VBMI2 _Pragma("GCC push_options") _Pragma("GCC target(\"avx512bw,avx512vbmi2,popcnt\")")
#define MORVIK_END_TARGET _Pragma("GCC pop_options")
#endif

// Each path's loops are compiled inside a region built for its instructions, so that
// the helpers inline into them.
// MORVIK_SHUFFLES tells utf8filterloops.h whether the width has byte shuffles.
#define MORVIK_UTF8_PATH_FUNCTIONS                                                                               \
    Step convert(const Utf8FilterTables &t, const unsigned char *in, std::size_t n, unsigned char *out,         \
                 bool atEnd) noexcept                                                                          \
    {                                                                                                            \
        return convertChunk(t, in, n, out, atEnd);                                                               \
    }                                                                                                            \
    Find findChange(const Utf8FilterTables &t, const unsigned char *in, std::size_t n, bool atEnd) noexcept     \
    {                                                                                                            \
        return findFirstChange(t, in, n, atEnd);                                                                 \
    }

namespace utf8sse2 {
bool cpuSupports() noexcept
{
    return true;
}
namespace {
using W = Sse2;
#define MORVIK_SHUFFLES 0
#include "engine/utf8filterloops.h"
#undef MORVIK_SHUFFLES
} // namespace
MORVIK_UTF8_PATH_FUNCTIONS
} // namespace utf8sse2

namespace utf8avx2 {
bool cpuSupports() noexcept
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
MORVIK_BEGIN_AVX2
namespace {
using W = Avx2;
#define MORVIK_SHUFFLES 1
#include "engine/utf8filterloops.h"
#undef MORVIK_SHUFFLES
} // namespace
MORVIK_UTF8_PATH_FUNCTIONS
MORVIK_END_TARGET
} // namespace utf8avx2

namespace utf8avx512 {
bool cpuSupports() noexcept
{
    static const bool has = __builtin_cpu_supports("avx512bw");
    return has;
}
MORVIK_BEGIN_AVX512
namespace {
using W = Avx512;
#define MORVIK_SHUFFLES 1
#include "engine/utf8filterloops.h"
#undef MORVIK_SHUFFLES
} // namespace
MORVIK_UTF8_PATH_FUNCTIONS
MORVIK_END_TARGET
} // namespace utf8avx512

// The widest path adds VBMI2 (Ice Lake, Zen 4 and later).
namespace utf8vbmi2 {
bool cpuSupports() noexcept
{
    static const bool has = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi2")
        && __builtin_cpu_supports("popcnt");
    return has;
}
MORVIK_BEGIN_VBMI2
namespace {
// AVX-512BW with the byte compression of VBMI2, which packs a vector in one step.
struct W : Avx512 {
    struct Half : Avx512::Half {
        using Avx512::Half::Half;
        static MORVIK_INLINE unsigned char *compactBlock(V y, std::uint64_t keep, unsigned char *o)
        {
            _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(keep, y));
            return o + __builtin_popcountll(keep);
        }
    };
};
#define MORVIK_SHUFFLES 1
#include "engine/utf8filterloops.h"
#undef MORVIK_SHUFFLES
} // namespace
MORVIK_UTF8_PATH_FUNCTIONS
MORVIK_END_TARGET
} // namespace utf8vbmi2

#else

// Without x86 vectors the paths are never chosen; they exist so that tests still link.
#define MORVIK_UTF8_FALLBACK(ns)                                                                                \
    namespace ns {                                                                                               \
    bool cpuSupports() noexcept { return false; }                                                                \
    Utf8WidthFilter::Step convert(const Utf8FilterTables &t, const unsigned char *in, std::size_t n,             \
                                  unsigned char *out, bool atEnd) noexcept                                       \
    {                                                                                                            \
        return utf8reference::convert(t, in, n, out, atEnd);                                                     \
    }                                                                                                            \
    Utf8WidthFilter::Find findChange(const Utf8FilterTables &t, const unsigned char *in, std::size_t n,          \
                                     bool atEnd) noexcept                                                        \
    {                                                                                                            \
        return utf8reference::findChange(t, in, n, atEnd);                                                       \
    }                                                                                                            \
    }
MORVIK_UTF8_FALLBACK(utf8sse2)
MORVIK_UTF8_FALLBACK(utf8avx2)
MORVIK_UTF8_FALLBACK(utf8avx512)
MORVIK_UTF8_FALLBACK(utf8vbmi2)
#undef MORVIK_UTF8_FALLBACK

#endif

} // namespace morvik::converter
