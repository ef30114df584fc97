#include "engine/position.h"

#include "engine/utf8.h"

#include <algorithm>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morvik::converter {
namespace {

struct Range {
    char32_t first;
    char32_t last;
};

// East Asian Width W and F (Unicode 14), runs merged across unassigned code points;
// made with Python's unicodedata.east_asian_width.
constexpr Range wideRanges[] = {
    {0x1100, 0x115F},
    {0x231A, 0x231B},
    {0x2329, 0x232A},
    {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},
    {0x23F3, 0x23F3},
    {0x25FD, 0x25FE},
    {0x2614, 0x2615},
    {0x2648, 0x2653},
    {0x267F, 0x267F},
    {0x2693, 0x2693},
    {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},
    {0x26BD, 0x26BE},
    {0x26C4, 0x26C5},
    {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},
    {0x26EA, 0x26EA},
    {0x26F2, 0x26F3},
    {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},
    {0x26FD, 0x26FD},
    {0x2705, 0x2705},
    {0x270A, 0x270B},
    {0x2728, 0x2728},
    {0x274C, 0x274C},
    {0x274E, 0x274E},
    {0x2753, 0x2755},
    {0x2757, 0x2757},
    {0x2795, 0x2797},
    {0x27B0, 0x27B0},
    {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},
    {0x2B50, 0x2B50},
    {0x2B55, 0x2B55},
    {0x2E80, 0x303E},
    {0x3041, 0x3247},
    {0x3250, 0x4DBF},
    {0x4E00, 0xA4C6},
    {0xA960, 0xA97C},
    {0xAC00, 0xD7A3},
    {0xF900, 0xFAFF},
    {0xFE10, 0xFE19},
    {0xFE30, 0xFE6B},
    {0xFF01, 0xFF60},
    {0xFFE0, 0xFFE6},
    {0x16FE0, 0x1B2FB},
    {0x1F004, 0x1F004},
    {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E},
    {0x1F191, 0x1F19A},
    {0x1F200, 0x1F320},
    {0x1F32D, 0x1F335},
    {0x1F337, 0x1F37C},
    {0x1F37E, 0x1F393},
    {0x1F3A0, 0x1F3CA},
    {0x1F3CF, 0x1F3D3},
    {0x1F3E0, 0x1F3F0},
    {0x1F3F4, 0x1F3F4},
    {0x1F3F8, 0x1F43E},
    {0x1F440, 0x1F440},
    {0x1F442, 0x1F4FC},
    {0x1F4FF, 0x1F53D},
    {0x1F54B, 0x1F54E},
    {0x1F550, 0x1F567},
    {0x1F57A, 0x1F57A},
    {0x1F595, 0x1F596},
    {0x1F5A4, 0x1F5A4},
    {0x1F5FB, 0x1F64F},
    {0x1F680, 0x1F6C5},
    {0x1F6CC, 0x1F6CC},
    {0x1F6D0, 0x1F6D2},
    {0x1F6D5, 0x1F6DF},
    {0x1F6EB, 0x1F6EC},
    {0x1F6F4, 0x1F6FC},
    {0x1F7E0, 0x1F7F0},
    {0x1F90C, 0x1F93A},
    {0x1F93C, 0x1F945},
    {0x1F947, 0x1F9FF},
    {0x1FA70, 0x1FAF6},
    {0x20000, 0x3FFFD}
};

// A clean file is counted through here whole, so line breaks are counted sixteen
// bytes at a time: each compare adds to a byte counter, summed before it can overflow.
std::uint64_t countLineBreaks(const unsigned char *p, const unsigned char *end) noexcept
{
    std::uint64_t count = 0;
#if defined(__SSE2__)
    const __m128i newline = _mm_set1_epi8('\n');
    while (end - p >= 16) {
        __m128i counters = _mm_setzero_si128();
        for (int i = 0; i < 255 && end - p >= 16; ++i, p += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            counters = _mm_sub_epi8(counters, _mm_cmpeq_epi8(bytes, newline));
        }
        const __m128i sums = _mm_sad_epu8(counters, _mm_setzero_si128());
        count += std::uint64_t(_mm_cvtsi128_si64(sums)) + std::uint64_t(_mm_extract_epi16(sums, 4));
    }
#endif
    return count + std::uint64_t(std::count(p, end, '\n'));
}

// Characters counted as their first bytes: every byte but 10xxxxxx.
std::uint64_t countCharacters(const unsigned char *p, const unsigned char *end) noexcept
{
    std::uint64_t count = 0;
    for (; p < end; ++p)
        count += !utf8::isContinuation(*p);
    return count;
}

// UTF-16 bytes of decoded text: two for each character but those of four UTF-8 bytes,
// which take a surrogate pair. A lone surrogate comes through as three bytes, two of
// them continuation bytes.
std::uint64_t countUtf16Bytes(const unsigned char *p, const unsigned char *end) noexcept
{
    std::uint64_t count = 0;
    for (; p < end; ++p)
        count += utf8::isContinuation(*p) ? 0 : *p >= 0xF0 ? 4 : 2;
    return count;
}

} // namespace

bool isWide(char32_t c) noexcept
{
    if (c < wideRanges[0].first)
        return false;
    const Range *found = std::upper_bound(std::begin(wideRanges), std::end(wideRanges), c,
                                          [](char32_t value, const Range &range) { return value < range.first; });
    return c <= found[-1].last;
}

void PositionCounter::reset(FileEncoding encoding, std::uint64_t startByte, const SizeFunction *sizeOf) noexcept
{
    m_encoding = encoding == FileEncoding::Other && !sizeOf ? FileEncoding::Utf8 : encoding;
    m_sizeOf = sizeOf;
    m_atStart = true;
    m_line = 1;
    m_column = 1;
    m_byte = startByte;
}

std::uint64_t PositionCounter::fileBytesOf(const unsigned char *p, const unsigned char *end) const noexcept
{
    if (m_encoding == FileEncoding::Utf8)
        return std::uint64_t(end - p);
    if (m_encoding == FileEncoding::Utf16)
        return countUtf16Bytes(p, end);
    std::uint64_t count = 0;
    while (p < end) {
        const utf8::Sequence sequence = utf8::decode(p, end);
        const std::size_t length = sequence.length == 0 ? 1 : sequence.length;
        count += (*m_sizeOf)(p, length);
        p += length;
    }
    return count;
}

// Columns of [p, end), which holds no line break, after column m_column.
std::uint64_t PositionCounter::columnsOf(const unsigned char *p, const unsigned char *end) const noexcept
{
    switch (m_unit) {
    case ColumnUnit::Characters:
        return countCharacters(p, end);
    case ColumnUnit::Bytes:
        return std::uint64_t(end - p);
    case ColumnUnit::Display:
        break;
    }
    std::uint64_t column = m_column;
    while (p < end) {
        const utf8::Sequence sequence = utf8::decode(p, end);
        if (sequence.length == 0) {
            column += !utf8::isContinuation(*p);
            ++p;
            continue;
        }
        if (sequence.value == U'\t')
            column += tabStop - (column - 1) % tabStop;
        else
            column += isWide(sequence.value) ? 2 : 1;
        p += sequence.length;
    }
    return column - m_column;
}

void PositionCounter::advance(const unsigned char *p, const unsigned char *end) noexcept
{
    if (p == end)
        return;
    if (m_atStart) {
        m_atStart = false;
        // A UTF-8 byte-order mark is no character of the text.
        if (end - p >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
            m_byte += 3;
            p += 3;
        }
    }
    // One byte, as the character-by-character filter moves over ASCII.
    if (end - p == 1 && *p != '\n' && *p != '\t') {
        const std::uint64_t bytes = fileBytesOf(p, end);
        m_byte += bytes;
        m_column += m_unit == ColumnUnit::Bytes ? 1 : !utf8::isContinuation(*p);
        return;
    }
    m_byte += fileBytesOf(p, end);
    if (const std::uint64_t lines = countLineBreaks(p, end)) {
        m_line += lines;
        m_column = 1;
        const unsigned char *lastBreak = end - 1;
        while (*lastBreak != '\n')
            --lastBreak;
        p = lastBreak + 1;
    }
    m_column += columnsOf(p, end);
}

} // namespace morvik::converter
