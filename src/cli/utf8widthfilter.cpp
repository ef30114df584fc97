#include "utf8widthfilter.h"

#include <cerrno>
#include <cstring>
#include <numeric>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morvik::cli {
namespace {

constexpr bool isSurrogate(char16_t c) noexcept
{
    return c >= 0xD800 && c <= 0xDFFF;
}

// UTF-8 of a code unit that is not a surrogate; returns the number of bytes.
inline std::size_t encode(char16_t c, unsigned char *out) noexcept
{
    if (c < 0x80) {
        out[0] = static_cast<unsigned char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 2;
    }
    out[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
    out[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 3;
}

struct ByteRange {
    unsigned first = 0x100, last = 0; // empty while first > last
    void add(unsigned b) noexcept
    {
        first = std::min(first, b);
        last = std::max(last, b);
    }
    void add(const ByteRange &other) noexcept
    {
        first = std::min(first, other.first);
        last = std::max(last, other.last);
    }
    bool empty() const noexcept { return first > last; }
};

} // namespace

Utf8WidthFilter::Utf8WidthFilter(Direction direction)
    : Utf8WidthFilter(UnitMapping::kernel(direction))
{
}

Utf8WidthFilter::Utf8WidthFilter(const UnitMapping &mapping)
    : m_utf8(0x10000)
{
    std::vector<char16_t> units(0x10000);
    std::vector<char16_t> mapped(0x10000);
    std::iota(units.begin(), units.end(), char16_t(0));
    for (std::size_t i = 0; i < units.size(); ++i)
        mapped[i] = mapping(units[i]);

    // For each lead byte of a code point that changes, the bytes that may follow it.
    std::array<ByteRange, 256> nextAfter;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t c = units[i];
        if (mapped[i] == c)
            continue;
        if (isSurrogate(c) || isSurrogate(mapped[i]))
            throw std::logic_error("morvik-convert: the width mapping changes a surrogate");
        unsigned char bytes[3];
        encode(c, bytes);
        if (c < 0x80) {
            nextAfter[bytes[0]].add(0x00);
            nextAfter[bytes[0]].add(0xFF);
        } else {
            nextAfter[bytes[0]].add(bytes[1]);
        }
    }

    // Runs of neighbouring lead bytes become one rule; when there are more runs than
    // rules, the closest runs merge, which only adds candidates.
    struct Run {
        ByteRange lead, next;
    };
    std::vector<Run> runs;
    for (unsigned b = 0; b < 256; ++b) {
        if (nextAfter[b].empty())
            continue;
        if (!runs.empty() && runs.back().lead.last + 1 == b) {
            runs.back().lead.add(b);
            runs.back().next.add(nextAfter[b]);
        } else {
            Run run;
            run.lead.add(b);
            run.next.add(nextAfter[b]);
            runs.push_back(run);
        }
    }
    while (runs.size() > candidateRules) {
        std::size_t closest = 0;
        for (std::size_t i = 1; i + 1 < runs.size(); ++i) {
            if (runs[i + 1].lead.first - runs[i].lead.last < runs[closest + 1].lead.first - runs[closest].lead.last)
                closest = i;
        }
        runs[closest].lead.add(runs[closest + 1].lead);
        runs[closest].next.add(runs[closest + 1].next);
        runs.erase(runs.begin() + std::ptrdiff_t(closest) + 1);
    }
    if (runs.empty()) {
        // Nothing changes: a continuation byte is never a lead, so this rule only
        // ever finds bytes that are copied.
        Run never;
        never.lead.add(0x80);
        never.next.add(0x00);
        runs.push_back(never);
    }
    for (std::size_t i = 0; i < candidateRules; ++i) {
        const Run &run = runs[std::min(i, runs.size() - 1)];
        m_rules[i] = {std::uint8_t(run.lead.first), std::uint8_t(run.lead.last - run.lead.first),
                      std::uint8_t(run.next.first), std::uint8_t(run.next.last - run.next.first)};
    }

    for (std::size_t i = 0; i < units.size(); ++i) {
        if (!isSurrogate(mapped[i]))
            m_utf8[i][3] = static_cast<unsigned char>(encode(mapped[i], m_utf8[i].data()));
    }
}

bool Utf8WidthFilter::isCandidate(const unsigned char *p, const unsigned char *end) const noexcept
{
    for (const Candidate &rule : m_rules) {
        if (unsigned(p[0] - rule.lead) <= rule.leadSpan
            && (p + 1 == end || unsigned(p[1] - rule.next) <= rule.nextSpan))
            return true;
    }
    return false;
}

namespace {

#if defined(__SSE2__)
// Tests sixteen bytes at a time, each with the byte after it. Made once per chunk,
// so the rules stay in registers.
template <std::size_t Rules>
class CandidateScanner
{
public:
    template <class Rule>
    explicit CandidateScanner(const std::array<Rule, Rules> &rules) noexcept
    {
        for (std::size_t r = 0; r < Rules; ++r) {
            m_lead[r] = _mm_set1_epi8(char(rules[r].lead));
            m_leadSpan[r] = _mm_set1_epi8(char(rules[r].leadSpan));
            m_next[r] = _mm_set1_epi8(char(rules[r].next));
            m_nextSpan[r] = _mm_set1_epi8(char(rules[r].nextSpan));
        }
    }

    // Copies whole blocks without a candidate to out; stops at the block that has
    // one, or when fewer than 17 bytes are left. The block is stored whole, and the
    // part from the candidate on is overwritten later.
    std::size_t copyBlocks(const unsigned char *in, std::size_t p, std::size_t n, unsigned char *&out) const noexcept
    {
        unsigned char *o = out;
        while (p + 17 <= n) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + p));
            const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + p + 1));
            __m128i hits = _mm_setzero_si128();
            for (std::size_t r = 0; r < Rules; ++r)
                hits = _mm_or_si128(hits, _mm_and_si128(inRange(bytes, m_lead[r], m_leadSpan[r]),
                                                        inRange(after, m_next[r], m_nextSpan[r])));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o), bytes);
            const unsigned mask = unsigned(_mm_movemask_epi8(hits));
            if (mask != 0) {
                const unsigned k = unsigned(__builtin_ctz(mask));
                out = o + k;
                return p + k;
            }
            p += 16;
            o += 16;
        }
        out = o;
        return p;
    }

private:
    // Unsigned x - from <= span, as min(x - from, span) == x - from.
    static __m128i inRange(__m128i x, __m128i from, __m128i span) noexcept
    {
        const __m128i d = _mm_sub_epi8(x, from);
        return _mm_cmpeq_epi8(_mm_min_epu8(d, span), d);
    }

    __m128i m_lead[Rules], m_leadSpan[Rules], m_next[Rules], m_nextSpan[Rules];
};
#endif

} // namespace

Utf8WidthFilter::Step Utf8WidthFilter::convert(const unsigned char *in, std::size_t n, unsigned char *out,
                                               bool atEnd) const noexcept
{
#if defined(__SSE2__)
    const CandidateScanner<candidateRules> scanner(m_rules);
#endif
    std::size_t p = 0;
    unsigned char *o = out;
    while (p < n) {
#if defined(__SSE2__)
        p = scanner.copyBlocks(in, p, n, o);
#endif
        while (p < n && !isCandidate(in + p, in + n))
            *o++ = in[p++];
        // Candidates often follow one another (a run of full-width forms), so the
        // next one is tested here before going back to the block scan.
        while (p < n) {
            unsigned b = in[p];
            if (b < 0x80) {
                // A run of ASCII goes through the table without a branch per byte.
                do {
                    const auto &entry = m_utf8[b];
                    std::memcpy(o, entry.data(), 4);
                    o += entry[3];
                } while (++p < n && (b = in[p]) < 0x80);
            } else if (b < 0xC2 || b > 0xEF) {
                // Only two- and three-byte sequences can change; other bytes that
                // look like candidates are copied. Continuation bytes never are
                // candidates, so a sequence left alone is copied by the scan.
                *o++ = static_cast<unsigned char>(b);
                ++p;
            } else {
                const std::size_t size = b < 0xE0 ? 2 : 3;
                if (n - p < size) {
                    if (!atEnd)
                        return {p, std::size_t(o - out)};
                    *o++ = static_cast<unsigned char>(b);
                    ++p;
                    continue;
                }
                const unsigned b1 = in[p + 1];
                const unsigned b2 = size == 3 ? in[p + 2] : 0x80;
                // The second byte's range excludes overlong forms (E0) and surrogates (ED).
                const unsigned low = b == 0xE0 ? 0xA0 : 0x80;
                const unsigned high = b == 0xED ? 0x9F : 0xBF;
                if (b1 < low || b1 > high || (b2 & 0xC0) != 0x80) {
                    *o++ = static_cast<unsigned char>(b);
                    ++p;
                    continue;
                }
                const char16_t c = size == 2 ? char16_t(((b & 0x1F) << 6) | (b1 & 0x3F))
                                             : char16_t(((b & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
                const auto &entry = m_utf8[c];
                std::memcpy(o, entry.data(), 4);
                o += entry[3];
                p += size;
            }
            if (p < n && !isCandidate(in + p, in + n))
                break;
        }
    }
    return {p, std::size_t(o - out)};
}

Utf8WidthFilter::Find Utf8WidthFilter::findChange(const unsigned char *in, std::size_t n, bool atEnd) const noexcept
{
    for (std::size_t p = 0; p < n; ++p) {
        if (!isCandidate(in + p, in + n))
            continue;
        const unsigned b = in[p];
        if (b < 0x80) {
            if (m_utf8[b][3] != 1 || m_utf8[b][0] != b)
                return {p, 1};
            continue;
        }
        if (b < 0xC2 || b > 0xEF)
            continue;
        const std::size_t size = b < 0xE0 ? 2 : 3;
        if (n - p < size) {
            if (atEnd)
                continue;
            return {p, 0};
        }
        const unsigned b1 = in[p + 1];
        const unsigned b2 = size == 3 ? in[p + 2] : 0x80;
        const unsigned low = b == 0xE0 ? 0xA0 : 0x80;
        const unsigned high = b == 0xED ? 0x9F : 0xBF;
        if (b1 < low || b1 > high || (b2 & 0xC0) != 0x80)
            continue;
        const char16_t c = size == 2 ? char16_t(((b & 0x1F) << 6) | (b1 & 0x3F))
                                     : char16_t(((b & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
        const auto &entry = m_utf8[c];
        if (entry[3] != size || std::memcmp(entry.data(), in + p, size) != 0)
            return {p, size};
        p += size - 1;
    }
    return {n, 0};
}

StreamConverter::StreamConverter(Direction direction, std::size_t chunkSize)
    : StreamConverter(UnitMapping::kernel(direction), chunkSize)
{
}

StreamConverter::StreamConverter(const UnitMapping &mapping, std::size_t chunkSize)
    : m_filter(mapping)
    , m_chunkSize(chunkSize)
    , m_input(chunkSize + Utf8WidthFilter::maxCarry)
    , m_output(Utf8WidthFilter::outputBound(chunkSize + Utf8WidthFilter::maxCarry))
{
}

StreamResult StreamConverter::run(const ReadFunction &read, const WriteFunction &write)
{
    unsigned char *in = m_input.data();
    unsigned char *out = m_output.data();
    std::size_t carried = 0;
    for (;;) {
        const long got = read(in + carried, m_chunkSize);
        const int readError = got < 0 ? errno : 0;
        const bool atEnd = got <= 0;
        const std::size_t n = carried + (got > 0 ? std::size_t(got) : 0);
        const Utf8WidthFilter::Step step = m_filter.convert(in, n, out, atEnd);
        if (step.written > 0 && !write(out, step.written))
            return {StreamResult::WriteFailed, errno};
        if (got < 0)
            return {StreamResult::ReadFailed, readError};
        if (atEnd)
            return {};
        carried = n - step.consumed;
        std::memmove(in, in + step.consumed, carried);
    }
}

} // namespace morvik::cli
