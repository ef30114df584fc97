#include "utf8tablevector.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define MORVIK_KANA_VECTOR 1
#endif

namespace morvik::converter::kanavector {

#ifdef MORVIK_KANA_VECTOR

bool cpuSupports() noexcept
{
    static const bool has = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi")
        && __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("popcnt");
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

#else

bool cpuSupports() noexcept
{
    return false;
}

Utf8WidthFilter::Step convertBlocks(const Tables &, const unsigned char *, std::size_t, unsigned char *) noexcept
{
    return {0, 0};
}

#endif

} // namespace morvik::converter::kanavector
