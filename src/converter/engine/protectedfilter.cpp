#include "engine/protectedfilter.h"

#include <algorithm>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define MORVIK_PROTECT_AVX2 1
#endif

namespace morvik::converter {
namespace {

// Blocks of about this size are looked at one at a time: small enough that the
// CharacterFilter's share at the end of a chunk stays small.
constexpr std::size_t blockSize = 16 * 1024;

bool isSpaceByte(unsigned char b) noexcept
{
    return b == ' ' || (b >= '\t' && b <= '\r');
}

bool isAsciiDigit(unsigned char b) noexcept
{
    return b >= '0' && b <= '9';
}

// U+FF10..U+FF19 are EF BC 90..99.
bool isWideDigitEnd(unsigned char b) noexcept
{
    return b >= 0x90 && b <= 0x99;
}

// Whether a digit ends just before in[at].
bool digitBefore(const unsigned char *in, std::size_t at) noexcept
{
    if (at >= 1 && isAsciiDigit(in[at - 1]))
        return true;
    return at >= 3 && in[at - 3] == 0xEF && in[at - 2] == 0xBC && isWideDigitEnd(in[at - 1]);
}

// Whether a digit starts at in[at].
bool digitAt(const unsigned char *in, std::size_t n, std::size_t at) noexcept
{
    if (at < n && isAsciiDigit(in[at]))
        return true;
    return at + 2 < n && in[at] == 0xEF && in[at + 1] == 0xBC && isWideDigitEnd(in[at + 2]);
}

char lower(unsigned char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c);
}

// Whether some run of in[0..n) without white space, counted from in[0], is at least
// CharacterFilter::maxPiece bytes long: there the CharacterFilter cuts its pieces.
bool hasLongRunExactly(const unsigned char *in, std::size_t n) noexcept
{
    std::size_t runStart = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i four = _mm_set1_epi8(4);
    for (; i + 16 <= n; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        // '\t'..'\r': the byte less '\t' is at most 4, unsigned.
        const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(_mm_sub_epi8(bytes, tab), four), four);
        const unsigned mask = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, space), control)));
        if (mask == 0) {
            if (i + 16 - runStart >= CharacterFilter::maxPiece)
                return true;
            continue;
        }
        if (i + std::size_t(__builtin_ctz(mask)) - runStart >= CharacterFilter::maxPiece)
            return true;
        runStart = i + 32 - std::size_t(__builtin_clz(mask));
    }
#endif
    for (; i < n; ++i) {
        if (isSpaceByte(in[i]))
            runStart = i + 1;
        else if (i + 1 - runStart >= CharacterFilter::maxPiece)
            return true;
    }
    return false;
}

// The same, quicker on text: such a run covers a whole window of half a piece (of those
// that start at in[0]), and most windows have white space within their first bytes.
bool hasLongRun(const unsigned char *in, std::size_t n) noexcept
{
    constexpr std::size_t window = CharacterFilter::maxPiece / 2;
    for (std::size_t w = 0; w + window <= n; w += window) {
        if (std::find_if(in + w, in + w + window, isSpaceByte) == in + w + window)
            return hasLongRunExactly(in, n);
    }
    return false;
}

} // namespace

ProtectedFilter::ProtectedFilter(const Mapping &mapping, unsigned protection)
    : m_fast(mapping.units())
    , m_units(mapping.units())
    , m_slow(mapping, protection)
    , m_protection(protection)
{
    m_scratch = std::make_unique<unsigned char[]>(Utf8WidthFilter::outputBound(blockSize));
}

bool ProtectedFilter::urlSite(const unsigned char *in, std::size_t n, std::size_t at) const noexcept
{
    if (!(m_protection & ProtectUrls))
        return false;
    const unsigned char c = in[at];
    if (c == '@' || (c == ':' && at + 1 < n && in[at + 1] == '/'))
        return true;
    return c == '.' && at >= 3 && lower(in[at - 1]) == 'w' && lower(in[at - 2]) == 'w' && lower(in[at - 3]) == 'w';
}

std::size_t ProtectedFilter::separatorStart(const unsigned char *in, std::size_t n, std::size_t at) const noexcept
{
    if (!(m_protection & ProtectNumbers))
        return notSeparator;
    const unsigned char c = in[at];
    std::size_t start = notSeparator;
    if (c == '.' || c == ',')
        start = at;
    // U+FF0E and U+FF0C are EF BC 8E and EF BC 8C, U+3002 is E3 80 82.
    else if (at >= 2
             && ((in[at - 2] == 0xEF && in[at - 1] == 0xBC && (c == 0x8E || c == 0x8C))
                 || (in[at - 2] == 0xE3 && in[at - 1] == 0x80 && c == 0x82)))
        start = at - 2;
    if (start == notSeparator || !digitBefore(in, start) || !digitAt(in, n, at + 1))
        return notSeparator;
    return start;
}

bool ProtectedFilter::maySite(const unsigned char *in, std::size_t n, std::size_t at) const noexcept
{
    return urlSite(in, n, at) || separatorStart(in, n, at) != notSeparator;
}

namespace {

#if defined(__SSE2__)
// Bytes of x whose value less low is at most count - 1, unsigned.
__m128i inRange(__m128i x, char low, char count) noexcept
{
    const __m128i top = _mm_set1_epi8(char(count - 1));
    return _mm_cmpeq_epi8(_mm_max_epu8(_mm_sub_epi8(x, _mm_set1_epi8(low)), top), top);
}

__m128i endsDigit(__m128i x) noexcept
{
    return _mm_or_si128(inRange(x, '0', 10), inRange(x, char(0x90), 10));
}

__m128i equals(__m128i x, int c) noexcept
{
    return _mm_cmpeq_epi8(x, _mm_set1_epi8(char(c)));
}
#endif

} // namespace

#if MORVIK_PROTECT_AVX2
namespace {

__attribute__((target("avx2"), always_inline)) inline __m256i inRange256(__m256i x, char low, char count) noexcept
{
    const __m256i top = _mm256_set1_epi8(char(count - 1));
    return _mm256_cmpeq_epi8(_mm256_max_epu8(_mm256_sub_epi8(x, _mm256_set1_epi8(low)), top), top);
}

__attribute__((target("avx2"), always_inline)) inline __m256i equals256(__m256i x, int c) noexcept
{
    return _mm256_cmpeq_epi8(x, _mm256_set1_epi8(char(c)));
}

__attribute__((target("avx2"), always_inline)) inline __m256i endsDigit256(__m256i x) noexcept
{
    return _mm256_or_si256(inRange256(x, '0', 10), inRange256(x, char(0x90), 10));
}

// From in[i] on, 32 bytes at a time, the first block with bytes that may be places,
// marked in mask as nextSite()'s SSE2 loop marks them; returns where that block
// starts, or the first i that leaves fewer than 33 bytes (mask 0). in[i - 3] must be
// readable.
__attribute__((target("avx2"))) std::size_t findMaybeSites(const unsigned char *in, std::size_t n, std::size_t i,
                                                          bool numbers, bool urls, unsigned &mask) noexcept
{
    for (; i + 33 <= n; i += 32) {
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + i));
        const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + i - 1));
        const __m256i after = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + i + 1));
        __m256i hit = _mm256_setzero_si256();
        if (numbers) {
            const __m256i threeBefore = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + i - 3));
            const __m256i point = _mm256_or_si256(equals256(b, '.'), equals256(b, ','));
            const __m256i wide = _mm256_or_si256(_mm256_or_si256(equals256(b, 0x82), equals256(b, 0x8C)), equals256(b, 0x8E));
            const __m256i digitAfter = _mm256_or_si256(inRange256(after, '0', 10), equals256(after, 0xEF));
            hit = _mm256_or_si256(_mm256_and_si256(point, endsDigit256(before)),
                                  _mm256_and_si256(wide, endsDigit256(threeBefore)));
            hit = _mm256_and_si256(hit, digitAfter);
        }
        if (urls) {
            hit = _mm256_or_si256(hit, equals256(b, '@'));
            hit = _mm256_or_si256(hit, _mm256_and_si256(equals256(b, ':'), equals256(after, '/')));
            hit = _mm256_or_si256(
                hit, _mm256_and_si256(equals256(b, '.'), equals256(_mm256_or_si256(before, _mm256_set1_epi8(0x20)), 'w')));
        }
        mask = unsigned(_mm256_movemask_epi8(hit));
        if (mask != 0)
            return i;
    }
    mask = 0;
    return i;
}

const bool haveAvx2 = __builtin_cpu_supports("avx2");

} // namespace
#endif

// The next place at or after from where protection may change the result.
std::size_t ProtectedFilter::nextSite(const unsigned char *in, std::size_t n, std::size_t from) const noexcept
{
    std::size_t i = from;
#if MORVIK_PROTECT_AVX2
    if (haveAvx2) {
        const bool urls = m_protection & ProtectUrls, numbers = m_protection & ProtectNumbers;
        for (; i < 3 && i < n; ++i) {
            if (maySite(in, n, i))
                return i;
        }
        for (;;) {
            unsigned mask = 0;
            i = findMaybeSites(in, n, i, numbers, urls, mask);
            if (mask == 0)
                break;
            for (; mask != 0; mask &= mask - 1) {
                const std::size_t at = i + std::size_t(__builtin_ctz(mask));
                if (maySite(in, n, at))
                    return at;
            }
            i += 32;
        }
    }
#endif
#if defined(__SSE2__)
    // A vector test close to maySite(): a separator after a digit's last byte, an '@',
    // a ':' before '/', a '.' after 'w' or 'W'.
    const bool urls = m_protection & ProtectUrls, numbers = m_protection & ProtectNumbers;
    const __m128i none = _mm_setzero_si128();
    const std::size_t start = std::max<std::size_t>(i, 3);
    for (; i < start && i < n; ++i) {
        if (maySite(in, n, i))
            return i;
    }
    for (; i + 17 <= n; i += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i - 1));
        __m128i hit = none;
        if (numbers) {
            const __m128i threeBefore = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i - 3));
            const __m128i point = _mm_or_si128(equals(b, '.'), equals(b, ','));
            const __m128i wide = _mm_or_si128(_mm_or_si128(equals(b, 0x82), equals(b, 0x8C)), equals(b, 0x8E));
            hit = _mm_or_si128(_mm_and_si128(point, endsDigit(before)), _mm_and_si128(wide, endsDigit(threeBefore)));
        }
        if (urls) {
            const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i + 1));
            hit = _mm_or_si128(hit, equals(b, '@'));
            hit = _mm_or_si128(hit, _mm_and_si128(equals(b, ':'), equals(after, '/')));
            hit = _mm_or_si128(hit, _mm_and_si128(equals(b, '.'), equals(_mm_or_si128(before, _mm_set1_epi8(0x20)), 'w')));
        }
        unsigned mask = unsigned(_mm_movemask_epi8(hit));
        for (; mask != 0; mask &= mask - 1) {
            const std::size_t at = i + std::size_t(__builtin_ctz(mask));
            if (maySite(in, n, at))
                return at;
        }
    }
#endif
    for (; i < n; ++i) {
        if (maySite(in, n, i))
            return i;
    }
    return n;
}

void ProtectedFilter::convertFast(const unsigned char *in, std::size_t n, std::vector<unsigned char> &out) const
{
    if (n == 0)
        return;
    const Utf8WidthFilter::Step step = m_fast.convert(in, n, m_scratch.get(), true);
    out.insert(out.end(), m_scratch.get(), m_scratch.get() + step.written);
}

// A block whose pieces all end at white space (or at the end of input), none longer
// than a piece may be.
void ProtectedFilter::convertBlock(const unsigned char *in, std::size_t n, std::vector<unsigned char> &out)
{
    std::size_t done = 0;
    const auto pieceEnd = [&](std::size_t i) {
        while (i < n && !isSpaceByte(in[i]))
            ++i;
        return std::min(n, i + 1);
    };
    for (std::size_t i = done; (i = nextSite(in, n, i)) < n;) {
        const std::size_t separator = separatorStart(in, n, i);
        bool address = separator == notSeparator;
        if (!address && (m_protection & ProtectUrls)) {
            const std::size_t end = pieceEnd(i);
            for (std::size_t k = i + 1; !address && k < end; ++k)
                address = (in[k] == '@' || in[k] == ':' || in[k] == '.') && urlSite(in, n, k);
        }
        if (!address) {
            // A separator in a piece without an address depends on its digit alone,
            // which is not protected: it is done here, the rest on the vector path.
            const unsigned char last = in[separator - 1];
            const char16_t digit = last < 0x80 ? char16_t(last) : char16_t(0xFF10 + (last - 0x90));
            const bool half = m_units(digit) < 0x80;
            const bool comma = in[i] == ',' || in[i] == 0x8C;
            static const unsigned char forms[2][2][3] = {{{0xEF, 0xBC, 0x8E}, {0xEF, 0xBC, 0x8C}}, {{'.'}, {','}}};
            convertFast(in + done, separator - done, out);
            out.insert(out.end(), forms[half][comma], forms[half][comma] + (half ? 1 : 3));
            done = i = i + 1;
            continue;
        }
        std::size_t start = i;
        while (start > done && !isSpaceByte(in[start - 1]))
            --start;
        const std::size_t end = pieceEnd(i);
        convertFast(in + done, start - done, out);
        m_slow.process(in + start, end - start, true, &out, nullptr);
        done = i = end;
    }
    convertFast(in + done, n - done, out);
}

std::size_t ProtectedFilter::process(const unsigned char *in, std::size_t n, bool atEnd, std::vector<unsigned char> &out)
{
    std::size_t p = 0;
    while (p < n) {
        const std::size_t e = std::min(n, p + blockSize);
        std::size_t end = n;
        if (e < n || !atEnd) {
            // The block ends after its last white space; without one near its end,
            // the CharacterFilter knows where its pieces end.
            std::size_t w = e;
            const std::size_t floor = std::max(p, e > CharacterFilter::maxPiece ? e - CharacterFilter::maxPiece : 0);
            while (w > floor && !isSpaceByte(in[w - 1]))
                --w;
            if (w == floor) {
                p += m_slow.process(in + p, e - p, false, &out, nullptr);
                if (e == n)
                    return p;
                continue;
            }
            end = w;
        }
        if (hasLongRun(in + p, end - p))
            m_slow.process(in + p, end - p, true, &out, nullptr);
        else
            convertBlock(in + p, end - p, out);
        p = end;
    }
    return p;
}

} // namespace morvik::converter
