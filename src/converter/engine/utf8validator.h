#pragma once

#include "engine/utf8.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// Whether a stream of bytes is valid UTF-8 from end to end, fed in pieces that may cut
// a sequence anywhere: only text that is valid in its encoding is rewritten.
namespace morvik::converter {

class Utf8Validator
{
public:
    // False from the first byte that is not part of a well-formed sequence;
    // invalidOffset() is then its offset from the first byte fed.
    bool feed(const unsigned char *p, std::size_t n) noexcept
    {
        const unsigned char *end = p + n;
        while (m_pendingSize > 0 && p < end) {
            m_pending[m_pendingSize++] = *p++;
            const utf8::Sequence sequence = utf8::decode(m_pending, m_pending + m_pendingSize);
            if (sequence.incomplete)
                continue;
            if (sequence.length == 0)
                return invalid(m_offset);
            m_offset += m_pendingSize;
            m_pendingSize = 0;
        }
        const unsigned char *start = p;
        while (p < end) {
            // Plain ASCII eight bytes at a time, or one.
            std::uint64_t word;
            if (end - p >= 8 && (std::memcpy(&word, p, 8), (word & 0x8080808080808080u) == 0)) {
                p += 8;
                continue;
            }
            if (*p < 0x80) {
                ++p;
                continue;
            }
            // The common three-byte characters (CJK, full-width forms) without the
            // general decoder: after E1..EC and EE..EF any continuation bytes will do.
            if (end - p >= 3 && ((p[0] >= 0xE1 && p[0] <= 0xEC) || p[0] >= 0xEE) && p[0] <= 0xEF
                && utf8::isContinuation(p[1]) && utf8::isContinuation(p[2])) {
                p += 3;
                continue;
            }
            const utf8::Sequence sequence = utf8::decode(p, end);
            if (sequence.incomplete) {
                m_offset += std::uint64_t(p - start);
                m_pendingSize = std::size_t(end - p);
                std::memcpy(m_pending, p, m_pendingSize);
                return true;
            }
            if (sequence.length == 0)
                return invalid(m_offset + std::uint64_t(p - start));
            p += sequence.length;
        }
        m_offset += std::uint64_t(p - start);
        return true;
    }

    // False when the input ended inside a sequence.
    bool finish() noexcept { return m_pendingSize == 0 || invalid(m_offset); }

    std::uint64_t invalidOffset() const noexcept { return m_offset; }

private:
    bool invalid(std::uint64_t offset) noexcept
    {
        m_offset = offset;
        return false;
    }

    unsigned char m_pending[4] = {};
    std::size_t m_pendingSize = 0;
    std::uint64_t m_offset = 0;
};

} // namespace morvik::converter
