#include "engine/utf8tablefilter.h"

#include "engine/utf8.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morvik::converter {
namespace {

constexpr bool isSurrogate(char16_t c) noexcept
{
    return c >= 0xD800 && c <= 0xDFFF;
}

unsigned char leadOf(char16_t c) noexcept
{
    unsigned char bytes[4] = {};
    utf8::encode(c, bytes);
    return bytes[0];
}

constexpr char16_t halfMarks[] = {0xFF9E, 0xFF9F};

std::size_t utf8Length(char16_t c) noexcept
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
}

} // namespace

bool Utf8TableFilter::supports(const Mapping &mapping) noexcept
{
    const auto fits = [](char16_t c) {
        const unsigned char lead = leadOf(c);
        return !isSurrogate(c) && lead != 0xE0 && lead != 0xED;
    };
    for (std::size_t c = 0; c < UnitMapping::size; ++c) {
        if (mapping.units().changes(char16_t(c)) && !fits(char16_t(c)))
            return false;
    }
    for (const Mapping::Sequence &sequence : mapping.sequences()) {
        if (sequence.from.size() > 2 || sequence.to.size() > 2 || !fits(sequence.from.front()))
            return false;
        for (const char16_t c : sequence.from + sequence.to) {
            if (isSurrogate(c))
                return false;
        }
    }
    return true;
}

Utf8TableFilter::Entry *Utf8TableFilter::entryOf(char16_t c)
{
    if (c < 0x80)
        return &m_ascii[c];
    unsigned char bytes[4] = {};
    utf8::encode(c, bytes);
    std::int16_t &block = m_blockOf[bytes[0]];
    const bool twoBytes = c < 0x800;
    if (block < 0) {
        block = std::int16_t(m_blocks.size());
        m_blocks.emplace_back(twoBytes ? 64 : 4096);
        // Until set, every character of the block stays as it is.
        const char16_t first = twoBytes ? char16_t((bytes[0] & 0x1F) << 6) : char16_t((bytes[0] & 0x0F) << 12);
        for (std::size_t i = 0; i < m_blocks.back().size(); ++i) {
            Entry &entry = m_blocks.back()[i];
            const auto unit = char16_t(first + i);
            entry.length = std::uint8_t(utf8::encode(unit, entry.bytes) - entry.bytes);
        }
    }
    m_hot[bytes[0]] = true;
    const std::size_t index = twoBytes ? (bytes[1] & 0x3F) : ((bytes[1] & 0x3F) << 6) | (bytes[2] & 0x3F);
    return &m_blocks[std::size_t(block)][index];
}

void Utf8TableFilter::setEntry(char16_t c, std::u16string_view to)
{
    Entry &entry = *entryOf(c);
    unsigned char *end = entry.bytes;
    for (const char16_t unit : to)
        end = utf8::encode(unit, end);
    entry.length = std::uint8_t(end - entry.bytes);
    m_growth = std::max(m_growth, (entry.length + utf8Length(c) - 1) / utf8Length(c));
    if (c < 0x80) {
        m_hot[c] = true;
        m_asciiLow = std::min(m_asciiLow, static_cast<unsigned char>(c));
        m_asciiHigh = std::max(m_asciiHigh, static_cast<unsigned char>(c));
    }
}

Utf8TableFilter::Utf8TableFilter(const Mapping &mapping)
{
    m_blockOf.fill(-1);
    for (std::size_t c = 0; c < 0x80; ++c) {
        m_ascii[c].bytes[0] = static_cast<unsigned char>(c);
        m_ascii[c].length = 1;
    }
    const UnitMapping &units = mapping.units();
    for (std::size_t c = 0; c < UnitMapping::size; ++c) {
        const auto unit = char16_t(c);
        if (units.changes(unit)) {
            const char16_t to = units(unit);
            setEntry(unit, std::u16string_view(&to, 1));
        }
    }
    for (const Mapping::Sequence &sequence : mapping.sequences()) {
        if (sequence.from.size() == 1) {
            setEntry(sequence.from.front(), sequence.to);
            continue;
        }
        if (std::find(m_seconds.begin(), m_seconds.end(), sequence.from[1]) == m_seconds.end())
            m_seconds.push_back(sequence.from[1]);
    }
    for (const Mapping::Sequence &sequence : mapping.sequences()) {
        if (sequence.from.size() != 2)
            continue;
        Entry &first = *entryOf(sequence.from.front());
        if (first.pairs == 0) {
            first.pairs = std::uint16_t(1 + m_pairs.size() / m_seconds.size());
            m_pairs.resize(m_pairs.size() + m_seconds.size());
        }
        const std::size_t column = std::size_t(
            std::find(m_seconds.begin(), m_seconds.end(), sequence.from[1]) - m_seconds.begin());
        Entry &pair = m_pairs[(first.pairs - 1) * m_seconds.size() + column];
        unsigned char *end = pair.bytes;
        for (const char16_t unit : sequence.to)
            end = utf8::encode(unit, end);
        pair.length = std::uint8_t(end - pair.bytes);
        if (sequence.from.front() < 0x80) {
            m_hot[sequence.from.front()] = true;
            m_asciiLow = std::min(m_asciiLow, static_cast<unsigned char>(sequence.from.front()));
            m_asciiHigh = std::max(m_asciiHigh, static_cast<unsigned char>(sequence.from.front()));
        }
    }
    // A pair without a sequence keeps length 0: its first character converts alone.
    for (std::size_t b = 0x80; b < 0x100; ++b) {
        if (!m_hot[b])
            continue;
        if (m_hotLeadCount == m_hotLeads.size()) {
            m_hotLeadCount = m_hotLeads.size() + 1;
            break;
        }
        m_hotLeads[m_hotLeadCount++] = static_cast<unsigned char>(b);
    }
    m_vectorScan = m_hotLeadCount <= m_hotLeads.size() && m_asciiHigh < 0x7F;
    m_blockTable.fill(nullptr);
    for (std::size_t b = 0; b < 0x100; ++b) {
        if (m_blockOf[b] >= 0)
            m_blockTable[b] = m_blocks[std::size_t(m_blockOf[b])].data();
    }
    for (const char16_t second : m_seconds) {
        SecondBytes bytes;
        bytes.length = std::uint8_t(utf8::encode(second, bytes.bytes) - bytes.bytes);
        m_secondBytes.push_back(bytes);
    }
    if (kanavector::cpuSupports()) {
        prepareVectorPath();
        prepareHalfVectorPath();
        if (!m_vector && !m_halfVector)
            prepareFoldVectorPath();
    }
}

// The half-width vector path takes a mapping whose changes all lie in U+3000..U+30FF
// and U+FF00..U+FF7F, each becoming one byte, three, or three and a half-width mark,
// without sequences of two characters.
void Utf8TableFilter::prepareHalfVectorPath()
{
    if (m_asciiLow <= m_asciiHigh || !m_seconds.empty())
        return;
    for (std::size_t b = 0x80; b < 0x100; ++b) {
        if (m_hot[b] && b != 0xE3 && b != 0xEF)
            return;
    }
    auto tables = std::make_unique<kanavector::HalfTables>();
    for (const unsigned char lead : {0xE3, 0xEF}) {
        const Entry *block = m_blockTable[lead];
        const auto column = [&](int k) { return lead == 0xE3 ? tables->wide[k] : tables->forms[k]; };
        for (std::size_t i = 0; block && i < 4096; ++i) {
            const Entry &entry = block[i];
            const auto unit = char16_t((lead & 0x0F) << 12 | i);
            unsigned char own[4] = {};
            utf8::encode(unit, own);
            const bool same = entry.length == 3 && std::memcmp(entry.bytes, own, 3) == 0;
            const bool inRange = lead == 0xE3 ? unit <= 0x30FF : unit >= 0xFF00 && unit <= 0xFF7F;
            if (!inRange) {
                if (!same)
                    return;
                continue;
            }
            const bool withMark = entry.length == 6 && entry.bytes[3] == 0xEF && entry.bytes[4] == 0xBE
                                  && (entry.bytes[5] == 0x9E || entry.bytes[5] == 0x9F);
            if (entry.length != 1 && entry.length != 3 && !withMark)
                return;
            const std::size_t index =
                lead == 0xE3 ? std::size_t((own[1] & 3) << 6) | (own[2] & 0x3F) : std::size_t((own[1] & 1) << 6) | (own[2] & 0x3F);
            for (int k = 0; k < 3; ++k)
                column(k)[index] = entry.bytes[k];
            column(3)[index] = entry.length;
            column(4)[index] = withMark ? entry.bytes[5] : 0;
        }
        if (!block) {
            // Nothing changes there: every character becomes itself.
            for (std::size_t index = 0; index < (lead == 0xE3 ? 256u : 128u); ++index) {
                const auto unit = char16_t((lead == 0xE3 ? 0x3000 : 0xFF00) + index);
                unsigned char own[4] = {};
                utf8::encode(unit, own);
                for (int k = 0; k < 3; ++k)
                    column(k)[index] = own[k];
                column(3)[index] = 3;
                column(4)[index] = 0;
            }
        }
    }
    m_halfVector = std::move(tables);
}

// The vector path takes a mapping whose changes all lie in U+FF40..U+FFBF, three bytes
// each way, and whose sequences join such a character and a half-width mark.
void Utf8TableFilter::prepareVectorPath()
{
    if (m_hotLeadCount != 1 || m_hotLeads[0] != 0xEF || m_asciiLow <= m_asciiHigh)
        return;
    for (const char16_t second : m_seconds) {
        if (second != halfMarks[0] && second != halfMarks[1])
            return;
    }
    auto tables = std::make_unique<kanavector::Tables>();
    const Entry *block = m_blockTable[0xEF];
    for (std::size_t i = 0; i < 4096; ++i) {
        const Entry &entry = block[i];
        const auto unit = char16_t(0xF000 + i);
        unsigned char own[4] = {};
        utf8::encode(unit, own);
        const bool same = entry.length == 3 && std::memcmp(entry.bytes, own, 3) == 0;
        if (unit < 0xFF40 || unit > 0xFFBF) {
            if (!same || entry.pairs)
                return;
            continue;
        }
        if (entry.length != 3)
            return;
        const std::size_t index = std::size_t((own[1] & 1) << 6) | (own[2] & 0x3F);
        tables->lead[index] = entry.bytes[0];
        tables->second[index] = entry.bytes[1];
        tables->third[index] = entry.bytes[2];
        tables->voicedJoin[index] = tables->semiJoin[index] = 0;
        for (std::size_t column = 0; entry.pairs && column < m_seconds.size(); ++column) {
            const Entry &pair = m_pairs[(entry.pairs - 1) * m_seconds.size() + column];
            if (pair.length == 0)
                continue;
            if (pair.length != 3 || pair.bytes[0] != entry.bytes[0])
                return;
            const bool voiced = m_seconds[column] == halfMarks[0];
            (voiced ? tables->voicedJoin : tables->semiJoin)[index] = 0xFF;
            (voiced ? tables->voicedSecond : tables->semiSecond)[index] = pair.bytes[1];
            (voiced ? tables->voicedThird : tables->semiThird)[index] = pair.bytes[2];
        }
    }
    m_vector = std::move(tables);
}

// The fold's vector path takes a mapping whose changes all lie in U+3000..U+30FF and
// U+FF00..U+FFFF, each becoming at most three bytes, and whose sequences join such a
// U+FFxx character and a half-width mark into at most three bytes.
void Utf8TableFilter::prepareFoldVectorPath()
{
    if (m_asciiLow <= m_asciiHigh)
        return;
    for (const char16_t second : m_seconds) {
        if (second != halfMarks[0] && second != halfMarks[1])
            return;
    }
    for (std::size_t b = 0x80; b < 0x100; ++b) {
        if (m_hot[b] && b != 0xE3 && b != 0xEF)
            return;
    }
    auto tables = std::make_unique<kanavector::FoldTables>();
    for (const unsigned char lead : {0xE3, 0xEF}) {
        const Entry *block = m_blockTable[lead];
        auto &column = lead == 0xE3 ? tables->wide : tables->forms;
        for (std::size_t i = 0; i < 4096; ++i) {
            const auto unit = char16_t((lead & 0x0F) << 12 | i);
            Entry own;
            own.length = std::uint8_t(utf8::encode(unit, own.bytes) - own.bytes);
            const Entry &entry = block ? block[i] : own;
            const bool same = entry.length == 3 && std::memcmp(entry.bytes, own.bytes, 3) == 0;
            const bool inRange = lead == 0xE3 ? unit <= 0x30FF : unit >= 0xFF00;
            if (!inRange) {
                if (!same || entry.pairs)
                    return;
                continue;
            }
            if (entry.length < 1 || entry.length > 3 || (entry.pairs && lead == 0xE3))
                return;
            const std::size_t index = std::size_t((own.bytes[1] & 3) << 6) | (own.bytes[2] & 0x3F);
            for (int k = 0; k < 3; ++k)
                column[k][index] = entry.bytes[k];
            column[3][index] = entry.length;
            for (std::size_t second = 0; entry.pairs && second < m_seconds.size(); ++second) {
                const Entry &pair = m_pairs[(entry.pairs - 1) * m_seconds.size() + second];
                if (pair.length == 0)
                    continue;
                if (pair.length != 3)
                    return;
                auto &join = m_seconds[second] == halfMarks[0] ? tables->voiced : tables->semi;
                for (int k = 0; k < 3; ++k)
                    join[k][index] = pair.bytes[k];
                join[3][index] = 0xFF;
            }
        }
    }
    m_foldVector = std::move(tables);
}

#if defined(__GNUC__)
#define MORVIK_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define MORVIK_ALWAYS_INLINE inline
#endif

// Converts the character at p, which starts with a hot byte; false when it must wait
// for the next chunk.
MORVIK_ALWAYS_INLINE bool Utf8TableFilter::convertOne(const unsigned char *&p, const unsigned char *end,
                                                      unsigned char *&o, bool atEnd) const noexcept
{
    const unsigned b = *p;
    const Entry *entry;
    std::size_t length;
    if (b < 0x80) {
        entry = &m_ascii[b];
        length = 1;
    } else if (b >= 0xE0 && end - p >= 3 && ((p[1] ^ 0x80) | (p[2] ^ 0x80)) < 0x40) {
        entry = &m_blockTable[b][((p[1] & 0x3F) << 6) | (p[2] & 0x3F)];
        length = 3;
    } else {
        const std::size_t size = b < 0xE0 ? 2 : 3;
        std::size_t valid = 1;
        while (valid < size && p + valid < end && utf8::isContinuation(p[valid]))
            ++valid;
        if (valid < size) {
            if (p + valid == end && !atEnd)
                return false; // the next chunk may complete it
            *o++ = *p++;
            return true;
        }
        entry = &m_blockTable[b][size == 2 ? (p[1] & 0x3F) : ((p[1] & 0x3F) << 6) | (p[2] & 0x3F)];
        length = size;
    }
    if (entry->pairs != 0) {
        const unsigned char *next = p + length;
        if (std::size_t(end - next) < 3 && !atEnd)
            return false; // the next chunk may hold the second character
        for (std::size_t column = 0; column < m_seconds.size(); ++column) {
            const SecondBytes &second = m_secondBytes[column];
            if (std::size_t(end - next) < second.length || next[0] != second.bytes[0]
                || (second.length > 1 && next[1] != second.bytes[1])
                || (second.length > 2 && next[2] != second.bytes[2]))
                continue;
            const Entry &pair = m_pairs[(entry->pairs - 1) * m_seconds.size() + column];
            if (pair.length == 0)
                break;
            std::memcpy(o, pair.bytes, 8);
            o += pair.length;
            p = next + second.length;
            return true;
        }
    }
    std::memcpy(o, entry->bytes, 8);
    o += entry->length;
    p += length;
    return true;
}

Utf8TableFilter::Step Utf8TableFilter::convert(const unsigned char *in, std::size_t n, unsigned char *out,
                                               bool atEnd) const noexcept
{
    const unsigned char *p = in;
    const unsigned char *const end = in + n;
    unsigned char *o = out;
    if (m_vector || m_halfVector || m_foldVector) {
        const Step step = m_vector       ? kanavector::convertBlocks(*m_vector, in, n, out)
                          : m_halfVector ? kanavector::convertHalfBlocks(*m_halfVector, in, n, out)
                                         : kanavector::convertFoldBlocks(*m_foldVector, in, n, out);
        p += step.consumed;
        o += step.written;
    }
#if defined(__SSE2__)
    const __m128i lead0 = _mm_set1_epi8(char(m_hotLeads[0]));
    const __m128i lead1 = _mm_set1_epi8(char(m_hotLeadCount > 1 ? m_hotLeads[1] : m_hotLeads[0]));
    const __m128i lead2 = _mm_set1_epi8(char(m_hotLeadCount > 2 ? m_hotLeads[2] : m_hotLeads[0]));
    const __m128i lead3 = _mm_set1_epi8(char(m_hotLeadCount > 3 ? m_hotLeads[3] : m_hotLeads[0]));
    const bool asciiHot = m_asciiLow <= m_asciiHigh;
    // Signed compares: ASCII bytes are the non-negative ones.
    const __m128i asciiLow = _mm_set1_epi8(char(asciiHot ? m_asciiLow - 1 : 0x7F));
    const __m128i asciiHigh = _mm_set1_epi8(char(asciiHot ? m_asciiHigh + 1 : 0));
#endif
    for (;;) {
#if defined(__SSE2__)
        if (m_vectorScan) {
            bool found = false;
            while (end - p >= 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(o), v);
                __m128i hot = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lead0), _mm_cmpeq_epi8(v, lead1)),
                                           _mm_or_si128(_mm_cmpeq_epi8(v, lead2), _mm_cmpeq_epi8(v, lead3)));
                if (m_hotLeadCount == 0)
                    hot = _mm_setzero_si128();
                if (asciiHot)
                    hot = _mm_or_si128(hot, _mm_and_si128(_mm_cmpgt_epi8(v, asciiLow), _mm_cmplt_epi8(v, asciiHigh)));
                const unsigned mask = unsigned(_mm_movemask_epi8(hot));
                if (mask != 0) {
                    const unsigned k = unsigned(__builtin_ctz(mask));
                    p += k;
                    o += k;
                    found = true;
                    break;
                }
                p += 16;
                o += 16;
            }
            if (!found) {
                while (p < end && !m_hot[*p])
                    *o++ = *p++;
            }
        } else
#endif
        {
            while (p < end && !m_hot[*p])
                *o++ = *p++;
        }
        if (p == end)
            break;
        // Characters that may change tend to come in runs (katakana words).
        do {
            if (!convertOne(p, end, o, atEnd))
                return {std::size_t(p - in), std::size_t(o - out)};
        } while (p < end && m_hot[*p]);
    }
    return {std::size_t(p - in), std::size_t(o - out)};
}

} // namespace morvik::converter
