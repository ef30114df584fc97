#include "engine/utf8tablevector.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define MORVIK_KANA_VECTOR 1
#endif

namespace morvik::converter::kanavector {

#ifdef MORVIK_KANA_VECTOR

bool cpuSupports() noexcept
{
    static const bool has = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi")
        && __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("popcnt")
        && __builtin_cpu_supports("bmi2");
    return has;
}

namespace {

// The last start of a character whose mark still lies in the block, and of one whose
// bytes do: characters after them wait for the next block.
constexpr unsigned lastJoinStart = 58;
constexpr unsigned lastStart = 61;

__attribute__((target("avx512bw,avx512vbmi,avx512vbmi2,popcnt"))) inline __m512i
lookup(const unsigned char *table, __m512i index)
{
    return _mm512_permutex2var_epi8(_mm512_load_si512(table), index, _mm512_load_si512(table + 64));
}

__attribute__((target("avx512bw,avx512vbmi,avx512vbmi2,popcnt"))) inline __m512i offsets(int by)
{
    alignas(64) unsigned char bytes[64];
    for (int i = 0; i < 64; ++i)
        bytes[i] = static_cast<unsigned char>((i + by) & 63);
    return _mm512_load_si512(bytes);
}

} // namespace

__attribute__((target("avx512bw,avx512vbmi,avx512vbmi2,popcnt"))) Utf8WidthFilter::Step
convertBlocks(const Tables &t, const unsigned char *in, std::size_t n, unsigned char *out) noexcept
{
    const __m512i next1 = offsets(1), next2 = offsets(2), back1 = offsets(-1), back2 = offsets(-2);
    const __m512i ef = _mm512_set1_epi8(char(0xEF)), bd = _mm512_set1_epi8(char(0xBD)), be = _mm512_set1_epi8(char(0xBE));
    const __m512i c0 = _mm512_set1_epi8(char(0xC0)), x80 = _mm512_set1_epi8(char(0x80));
    const __m512i x9e = _mm512_set1_epi8(char(0x9E)), x9f = _mm512_set1_epi8(char(0x9F));
    const __m512i one = _mm512_set1_epi8(1), low6 = _mm512_set1_epi8(0x3F);
    const std::uint64_t startsInBlock = (std::uint64_t(1) << (lastStart + 1)) - 1;
    const std::uint64_t joinsInBlock = (std::uint64_t(1) << (lastJoinStart + 1)) - 1;
    std::size_t p = 0;
    unsigned char *o = out;
    while (n - p >= 64) {
        const __m512i v = _mm512_loadu_si512(in + p);
        const std::uint64_t leads = _mm512_cmpeq_epi8_mask(v, ef);
        if (leads == 0) {
            _mm512_storeu_si512(o, v);
            p += 64;
            o += 64;
            continue;
        }
        // Bit i of each mask speaks of the character that starts at byte i.
        const __m512i v1 = _mm512_maskz_permutexvar_epi8(~__mmask64(0), next1, v);
        const __m512i v2 = _mm512_maskz_permutexvar_epi8(~__mmask64(0), next2, v);
        const std::uint64_t secondBe = _mm512_cmpeq_epi8_mask(v1, be);
        const std::uint64_t second = _mm512_cmpeq_epi8_mask(v1, bd) | secondBe;
        const std::uint64_t third = _mm512_cmpeq_epi8_mask(_mm512_and_si512(v2, c0), x80);
        const std::uint64_t hot = leads & second & third & startsInBlock;
        const __m512i index = _mm512_or_si512(_mm512_slli_epi16(_mm512_and_si512(v1, one), 6), _mm512_and_si512(v2, low6));

        const std::uint64_t marks = leads & secondBe & startsInBlock;
        const std::uint64_t voicedMarks = marks & _mm512_cmpeq_epi8_mask(v2, x9e);
        const std::uint64_t semiMarks = marks & _mm512_cmpeq_epi8_mask(v2, x9f);
        std::uint64_t voiced = hot & (voicedMarks >> 3) & joinsInBlock;
        std::uint64_t semi = hot & (semiMarks >> 3) & joinsInBlock;
        __m512i seconds = lookup(t.second, index);
        __m512i thirds = lookup(t.third, index);
        if (voiced | semi) {
            voiced &= _mm512_test_epi8_mask(lookup(t.voicedJoin, index), lookup(t.voicedJoin, index));
            semi &= _mm512_test_epi8_mask(lookup(t.semiJoin, index), lookup(t.semiJoin, index));
            seconds = _mm512_mask_blend_epi8(voiced, seconds, lookup(t.voicedSecond, index));
            thirds = _mm512_mask_blend_epi8(voiced, thirds, lookup(t.voicedThird, index));
            seconds = _mm512_mask_blend_epi8(semi, seconds, lookup(t.semiSecond, index));
            thirds = _mm512_mask_blend_epi8(semi, thirds, lookup(t.semiThird, index));
        }
        const std::uint64_t joined = voiced | semi;
        const std::uint64_t dropped = (joined << 3) | (joined << 4) | (joined << 5);
        // A character that may go on into the next block waits for it: one whose
        // bytes or mark are not all here, or a lead at the very end.
        std::uint64_t late = (hot & ~dropped & ~joinsInBlock) | (leads & ~startsInBlock);
        const unsigned taken = late ? unsigned(__builtin_ctzll(late)) : 64;
        const std::uint64_t within = taken == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << taken) - 1;
        const std::uint64_t converted = hot & ~dropped & within;

        __m512i r = _mm512_mask_blend_epi8(converted, v, lookup(t.lead, index));
        r = _mm512_mask_blend_epi8(converted << 1, r, _mm512_maskz_permutexvar_epi8(~__mmask64(0), back1, seconds));
        r = _mm512_mask_blend_epi8(converted << 2, r, _mm512_maskz_permutexvar_epi8(~__mmask64(0), back2, thirds));
        const std::uint64_t keep = ~dropped & within;
        _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(keep, r));
        o += __builtin_popcountll(keep);
        p += taken;
    }
    return {p, std::size_t(o - out)};
}

namespace {

// Byte s of the result is byte first + s / 4 of the source.
__attribute__((target("avx512bw,avx512vbmi,avx512vbmi2,popcnt"))) inline __m512i spread(int first)
{
    alignas(64) unsigned char bytes[64];
    for (int i = 0; i < 64; ++i)
        bytes[i] = static_cast<unsigned char>(first + i / 4);
    return _mm512_load_si512(bytes);
}

__attribute__((target("avx512bw,avx512vbmi,avx512vbmi2,popcnt"))) inline __m512i
lookup256(const unsigned char *table, __m512i index)
{
    const __m512i low = _mm512_permutex2var_epi8(_mm512_load_si512(table), index, _mm512_load_si512(table + 64));
    const __m512i high =
        _mm512_permutex2var_epi8(_mm512_load_si512(table + 128), index, _mm512_load_si512(table + 192));
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), low, high);
}

} // namespace

__attribute__((target("avx512bw,avx512vbmi,avx512vbmi2,popcnt,bmi2"))) Utf8WidthFilter::Step
convertHalfBlocks(const HalfTables &t, const unsigned char *in, std::size_t n, unsigned char *out) noexcept
{
    constexpr unsigned block = 32;
    const __m512i next1 = offsets(1), next2 = offsets(2), back1 = offsets(-1), back2 = offsets(-2);
    const __m512i e3 = _mm512_set1_epi8(char(0xE3)), ef = _mm512_set1_epi8(char(0xEF));
    const __m512i c0 = _mm512_set1_epi8(char(0xC0)), x80 = _mm512_set1_epi8(char(0x80));
    const __m512i xfc = _mm512_set1_epi8(char(0xFC)), xbc = _mm512_set1_epi8(char(0xBC));
    const __m512i xfe = _mm512_set1_epi8(char(0xFE));
    const __m512i three = _mm512_set1_epi8(3), one = _mm512_set1_epi8(1), low6 = _mm512_set1_epi8(0x3F);
    const __m512i markLead = _mm512_set1_epi8(char(0xEF)), markSecond = _mm512_set1_epi8(char(0xBE));
    const std::uint64_t inBlock = (std::uint64_t(1) << block) - 1;
    const std::uint64_t startsInBlock = (std::uint64_t(1) << (block - 2)) - 1;
    std::size_t p = 0;
    unsigned char *o = out;
    const __m512i spreadLow = spread(0), spreadHigh = spread(16);
    constexpr std::uint64_t slot0 = 0x1111111111111111, slot1 = slot0 << 1, slot2 = slot0 << 2, slot3 = slot0 << 3;
    while (n - p >= 64) {
        const __m512i v = _mm512_loadu_si512(in + p);
        const std::uint64_t wideLeads = _mm512_cmpeq_epi8_mask(v, e3) & inBlock;
        const std::uint64_t formLeads = _mm512_cmpeq_epi8_mask(v, ef) & inBlock;
        if ((wideLeads | formLeads) == 0) {
            _mm512_storeu_si512(o, v);
            p += block;
            o += block;
            continue;
        }
        const __m512i v1 = _mm512_maskz_permutexvar_epi8(~__mmask64(0), next1, v);
        const __m512i v2 = _mm512_maskz_permutexvar_epi8(~__mmask64(0), next2, v);
        const std::uint64_t third = _mm512_cmpeq_epi8_mask(_mm512_and_si512(v2, c0), x80);
        // E3 80..83 xx and EF BC xx, EF BD xx.
        const std::uint64_t wide = wideLeads & _mm512_cmpeq_epi8_mask(_mm512_and_si512(v1, xfc), x80) & third;
        const std::uint64_t forms = formLeads & _mm512_cmpeq_epi8_mask(_mm512_and_si512(v1, xfe), xbc) & third;
        const std::uint64_t hot = (wide | forms) & startsInBlock;
        const std::uint64_t late = ((wide | forms) & ~startsInBlock) | ((wideLeads | formLeads) & ~startsInBlock);
        const unsigned taken = late ? unsigned(__builtin_ctzll(late)) : block;
        const std::uint64_t within = (std::uint64_t(1) << taken) - 1;

        const __m512i wideIndex =
            _mm512_or_si512(_mm512_slli_epi16(_mm512_and_si512(v1, three), 6), _mm512_and_si512(v2, low6));
        const __m512i formIndex =
            _mm512_or_si512(_mm512_slli_epi16(_mm512_and_si512(v1, one), 6), _mm512_and_si512(v2, low6));
        __m512i bytes[5];
        for (int k = 0; k < 5; ++k)
            bytes[k] = _mm512_mask_blend_epi8(wide, lookup(t.forms[k], formIndex), lookup256(t.wide[k], wideIndex));
        const std::uint64_t converted = hot & within;
        const std::uint64_t single = converted & _mm512_cmpeq_epi8_mask(bytes[3], one);
        const std::uint64_t withMark = converted & _mm512_cmpeq_epi8_mask(bytes[3], _mm512_set1_epi8(6));
        const std::uint64_t full = converted & ~single;

        __m512i r = _mm512_mask_blend_epi8(converted, v, bytes[0]);
        r = _mm512_mask_blend_epi8(full << 1, r, _mm512_maskz_permutexvar_epi8(~__mmask64(0), back1, bytes[1]));
        r = _mm512_mask_blend_epi8(full << 2, r, _mm512_maskz_permutexvar_epi8(~__mmask64(0), back2, bytes[2]));
        const std::uint64_t keep = ~((single << 1) | (single << 2)) & within;
        const __m512i packed = _mm512_maskz_compress_epi8(keep, r);
        const unsigned kept = unsigned(__builtin_popcountll(keep));
        // Each packed byte gets four slots: itself, then, after a katakana's third
        // byte, its half-width mark (EF BE 9E or 9F); the slots not needed are packed
        // out again.
        const std::uint64_t thirds = _pext_u64(withMark << 2, keep);
        const __m512i marks = _mm512_maskz_compress_epi8(
            keep, _mm512_maskz_permutexvar_epi8(~__mmask64(0), back2, bytes[4]));
        const std::uint64_t packedBytes = (std::uint64_t(1) << kept) - 1;
        for (int half = 0; half < 2; ++half) {
            const __m512i index = half ? spreadHigh : spreadLow;
            __m512i slots = _mm512_maskz_permutexvar_epi8(~__mmask64(0), index, packed);
            slots = _mm512_mask_mov_epi8(slots, slot1, markLead);
            slots = _mm512_mask_mov_epi8(slots, slot2, markSecond);
            slots = _mm512_mask_blend_epi8(slot3, slots, _mm512_maskz_permutexvar_epi8(~__mmask64(0), index, marks));
            const std::uint64_t own = (packedBytes >> (16 * half)) & 0xFFFF;
            const std::uint64_t marked = (thirds >> (16 * half)) & 0xFFFF;
            const std::uint64_t used = _pdep_u64(own, slot0) | _pdep_u64(marked, slot1) | _pdep_u64(marked, slot2)
                                       | _pdep_u64(marked, slot3);
            _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(used, slots));
            o += __builtin_popcountll(used);
        }
        p += taken;
    }
    return {p, std::size_t(o - out)};
}

// Bit i of each mask speaks of the character that starts at byte i, as above.
__attribute__((target("avx512bw,avx512vbmi,avx512vbmi2,popcnt"))) Utf8WidthFilter::Step
convertFoldBlocks(const FoldTables &t, const unsigned char *in, std::size_t n, unsigned char *out) noexcept
{
    const __m512i next1 = offsets(1), next2 = offsets(2), back1 = offsets(-1), back2 = offsets(-2);
    const __m512i e3 = _mm512_set1_epi8(char(0xE3)), ef = _mm512_set1_epi8(char(0xEF));
    const __m512i c0 = _mm512_set1_epi8(char(0xC0)), x80 = _mm512_set1_epi8(char(0x80));
    const __m512i xfc = _mm512_set1_epi8(char(0xFC)), xbc = _mm512_set1_epi8(char(0xBC));
    const __m512i be = _mm512_set1_epi8(char(0xBE)), x9e = _mm512_set1_epi8(char(0x9E));
    const __m512i x9f = _mm512_set1_epi8(char(0x9F));
    const __m512i one = _mm512_set1_epi8(1), two = _mm512_set1_epi8(2), three = _mm512_set1_epi8(3);
    const __m512i low6 = _mm512_set1_epi8(0x3F);
    const std::uint64_t startsInBlock = (std::uint64_t(1) << (lastStart + 1)) - 1;
    const std::uint64_t joinsInBlock = (std::uint64_t(1) << (lastJoinStart + 1)) - 1;
    std::size_t p = 0;
    unsigned char *o = out;
    while (n - p >= 64) {
        const __m512i v = _mm512_loadu_si512(in + p);
        const std::uint64_t wideLeads = _mm512_cmpeq_epi8_mask(v, e3);
        const std::uint64_t formLeads = _mm512_cmpeq_epi8_mask(v, ef);
        if ((wideLeads | formLeads) == 0) {
            _mm512_storeu_si512(o, v);
            p += 64;
            o += 64;
            continue;
        }
        const __m512i v1 = _mm512_maskz_permutexvar_epi8(~__mmask64(0), next1, v);
        const __m512i v2 = _mm512_maskz_permutexvar_epi8(~__mmask64(0), next2, v);
        const std::uint64_t third = _mm512_cmpeq_epi8_mask(_mm512_and_si512(v2, c0), x80);
        // E3 80..83 xx and EF BC..BF xx.
        const std::uint64_t wide = wideLeads & _mm512_cmpeq_epi8_mask(_mm512_and_si512(v1, xfc), x80) & third;
        const std::uint64_t forms = formLeads & _mm512_cmpeq_epi8_mask(_mm512_and_si512(v1, xfc), xbc) & third;
        const std::uint64_t hot = (wide | forms) & startsInBlock;
        const __m512i index =
            _mm512_or_si512(_mm512_slli_epi16(_mm512_and_si512(v1, three), 6), _mm512_and_si512(v2, low6));
        __m512i bytes[4];
        for (int k = 0; k < 4; ++k)
            bytes[k] = _mm512_mask_blend_epi8(wide, lookup256(t.forms[k], index), lookup256(t.wide[k], index));

        const std::uint64_t markLeads = formLeads & _mm512_cmpeq_epi8_mask(v1, be);
        std::uint64_t voiced = hot & forms & ((markLeads & _mm512_cmpeq_epi8_mask(v2, x9e)) >> 3) & joinsInBlock;
        std::uint64_t semi = hot & forms & ((markLeads & _mm512_cmpeq_epi8_mask(v2, x9f)) >> 3) & joinsInBlock;
        if (voiced | semi) {
            voiced &= _mm512_movepi8_mask(lookup256(t.voiced[3], index));
            semi &= _mm512_movepi8_mask(lookup256(t.semi[3], index));
            for (int k = 0; k < 3; ++k) {
                bytes[k] = _mm512_mask_blend_epi8(voiced, bytes[k], lookup256(t.voiced[k], index));
                bytes[k] = _mm512_mask_blend_epi8(semi, bytes[k], lookup256(t.semi[k], index));
            }
            bytes[3] = _mm512_mask_blend_epi8(voiced | semi, bytes[3], three);
        }
        const std::uint64_t joined = voiced | semi;
        const std::uint64_t dropped = (joined << 3) | (joined << 4) | (joined << 5);
        // A half-width character whose mark may be in the next block waits for it, as
        // does a lead whose bytes are not all here.
        const std::uint64_t late = (hot & forms & ~dropped & ~joinsInBlock) | ((wideLeads | formLeads) & ~startsInBlock);
        const unsigned taken = late ? unsigned(__builtin_ctzll(late)) : 64;
        const std::uint64_t within = taken == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << taken) - 1;
        const std::uint64_t converted = hot & ~dropped & within;
        const std::uint64_t single = converted & _mm512_cmpeq_epi8_mask(bytes[3], one);
        const std::uint64_t twoBytes = converted & _mm512_cmpeq_epi8_mask(bytes[3], two);
        const std::uint64_t threeBytes = converted & ~single & ~twoBytes;

        __m512i r = _mm512_mask_blend_epi8(converted, v, bytes[0]);
        r = _mm512_mask_blend_epi8((twoBytes | threeBytes) << 1, r,
                                   _mm512_maskz_permutexvar_epi8(~__mmask64(0), back1, bytes[1]));
        r = _mm512_mask_blend_epi8(threeBytes << 2, r, _mm512_maskz_permutexvar_epi8(~__mmask64(0), back2, bytes[2]));
        const std::uint64_t keep = ~(dropped | (single << 1) | (single << 2) | (twoBytes << 2)) & within;
        _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(keep, r));
        o += __builtin_popcountll(keep);
        p += taken;
    }
    return {p, std::size_t(o - out)};
}

#else

bool cpuSupports() noexcept
{
    return false;
}

Utf8WidthFilter::Step convertHalfBlocks(const HalfTables &, const unsigned char *, std::size_t,
                                        unsigned char *) noexcept
{
    return {0, 0};
}

Utf8WidthFilter::Step convertBlocks(const Tables &, const unsigned char *, std::size_t, unsigned char *) noexcept
{
    return {0, 0};
}

Utf8WidthFilter::Step convertFoldBlocks(const FoldTables &, const unsigned char *, std::size_t,
                                        unsigned char *) noexcept
{
    return {0, 0};
}

#endif

} // namespace morvik::converter::kanavector
