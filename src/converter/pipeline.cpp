#include "pipeline.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morvik::converter {

Pipeline::Pipeline(const Mapping &mapping, unsigned protection, std::size_t chunkSize)
    : m_mapping(mapping.units())
    , m_fast(protection == 0 && !mapping.hasSequences() && mapping.units().withinKernel())
    , m_chunkSize(chunkSize)
    , m_slow(mapping, protection)
{
    if (m_fast) {
        m_converter.emplace(mapping.units(), chunkSize);
        m_filter.emplace(mapping.units());
    } else if (protection == 0 && Utf8TableFilter::supports(mapping)) {
        m_table.emplace(mapping);
        m_converter.emplace(*m_table, chunkSize);
    }
}

StreamResult Pipeline::convert(const ReadFunction &read, const WriteFunction &write)
{
    if (m_fast)
        return m_converter->run(read, write);
    if (m_table)
        return m_converter->run(read, write);
    return runSlow(read, &write, nullptr, false);
}

StreamResult Pipeline::check(const ReadFunction &read, const ChangeFunction &onChange, bool firstOnly)
{
    if (m_fast)
        return checkFast(read, onChange, firstOnly);
    return runSlow(read, nullptr, onChange, firstOnly);
}

namespace {

// A clean file is read through here whole, so line breaks are counted sixteen bytes
// at a time: each compare adds to a byte counter, summed before it can overflow.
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
        count += (*p & 0xC0) != 0x80;
    return count;
}

} // namespace

StreamResult Pipeline::checkFast(const ReadFunction &read, const ChangeFunction &onChange, bool firstOnly)
{
    m_stopped = false;
    m_input.resize(m_chunkSize + Utf8WidthFilter::maxCarry);
    unsigned char *in = m_input.data();
    std::uint64_t line = 1;
    std::uint64_t column = 1;
    // Moves line and column over in[from..to).
    const auto advance = [&](std::size_t from, std::size_t to) {
        const std::uint64_t lines = countLineBreaks(in + from, in + to);
        if (lines == 0) {
            column += countCharacters(in + from, in + to);
            return;
        }
        line += lines;
        const unsigned char *lastBreak = in + to - 1;
        while (*lastBreak != '\n')
            --lastBreak;
        column = 1 + countCharacters(lastBreak + 1, in + to);
    };
    std::size_t carried = 0;
    for (;;) {
        const long got = read(in + carried, m_chunkSize);
        const int readError = got < 0 ? errno : 0;
        const bool atEnd = got <= 0;
        const std::size_t n = carried + (got > 0 ? std::size_t(got) : 0);
        std::size_t p = 0;
        for (;;) {
            const Utf8WidthFilter::Find found = m_filter->findChange(in + p, n - p, atEnd);
            advance(p, p + found.offset);
            p += found.offset;
            if (found.length == 0)
                break;
            const unsigned char *s = in + p;
            const char16_t from = found.length == 1 ? char16_t(s[0])
                                  : found.length == 2
                                      ? char16_t(((s[0] & 0x1F) << 6) | (s[1] & 0x3F))
                                      : char16_t(((s[0] & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F));
            if (onChange)
                onChange({line, column, std::u16string(1, from), std::u16string(1, m_mapping(from))});
            if (firstOnly || m_stopped)
                return {};
            ++column;
            p += found.length;
        }
        if (got < 0)
            return {StreamResult::ReadFailed, readError};
        if (atEnd)
            return {};
        carried = n - p;
        std::memmove(in, in + p, carried);
    }
}

StreamResult Pipeline::runSlow(const ReadFunction &read, const WriteFunction *write, const ChangeFunction &onChange,
                               bool firstOnly)
{
    m_stopped = false;
    m_input.resize(m_chunkSize + CharacterFilter::maxPiece);
    m_slow.reset();
    bool changed = false;
    const ChangeFunction note = [&](const Change &change) {
        changed = true;
        if (onChange)
            onChange(change);
    };
    std::size_t carried = 0;
    for (;;) {
        const long got = read(m_input.data() + carried, m_chunkSize);
        const int readError = got < 0 ? errno : 0;
        const bool atEnd = got <= 0;
        const std::size_t n = carried + (got > 0 ? std::size_t(got) : 0);
        m_output.clear();
        // A conversion needs no report of its changes; making one for each costs time.
        const std::size_t consumed = m_slow.process(m_input.data(), n, atEnd, write ? &m_output : nullptr,
                                                    onChange || firstOnly ? note : nullptr);
        if (write && !m_output.empty() && !(*write)(m_output.data(), m_output.size()))
            return {StreamResult::WriteFailed, errno};
        if (got < 0)
            return {StreamResult::ReadFailed, readError};
        if (atEnd || (firstOnly && changed) || m_stopped)
            return {};
        carried = n - consumed;
        std::memmove(m_input.data(), m_input.data() + consumed, carried);
    }
}

} // namespace morvik::converter
