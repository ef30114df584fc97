#pragma once

#include "unitmapping.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// The width conversion on UTF-8 byte streams, for the command-line filter.
//
// Every valid UTF-8 sequence converts as the QString routines convert the same
// character; every byte that is not part of a valid sequence is copied unchanged.
// Both mappings change only a few code points, and every UTF-8 lead byte starts a
// sequence wherever it stands, so the filter works on the bytes themselves: it looks
// for the lead bytes of code points that change, decodes just those sequences and
// copies everything else. Which code points change, and into what, is taken from the
// shared UTF-16 kernel when a filter is made, never written down a second time here.
namespace morvik::cli {

class Utf8WidthFilter
{
public:
    // Throws std::logic_error if the mapping changes a surrogate, which a byte-level
    // filter could not express.
    explicit Utf8WidthFilter(const UnitMapping &mapping);
    // The conversion routines' own mapping in that direction.
    explicit Utf8WidthFilter(Direction direction);

    struct Step {
        std::size_t consumed;
        std::size_t written;
    };

    // Converts in[0..n) into out, which must have room for outputBound(n) bytes.
    // Unless atEnd, it stops before a sequence that the next chunk may complete (at
    // most maxCarry bytes); the caller passes those again, followed by the next chunk.
    // At the end of input such bytes are copied as they are.
    Step convert(const unsigned char *in, std::size_t n, unsigned char *out, bool atEnd) const noexcept;

    struct Find {
        std::size_t offset;
        std::size_t length;
    };
    // The first complete, well-formed sequence in in[0..n) whose character the mapping
    // changes. When there is none, length is 0 and offset is how far the caller may
    // consume: before a sequence at the end that the next chunk may complete into a
    // change (at most maxCarry bytes), or n when atEnd.
    Find findChange(const unsigned char *in, std::size_t n, bool atEnd) const noexcept;

    static constexpr std::size_t maxCarry = 2;
    // One byte can become three (a printable ASCII character in its full-width form);
    // the copy loops may store up to 16 bytes past the last one they keep.
    static constexpr std::size_t outputBound(std::size_t n) noexcept { return 3 * n + 16; }

private:
    // Candidate positions: a byte whose value lies in [lead, lead + leadSpan] followed
    // by a byte in [next, next + nextSpan]. Candidates are a superset of the sequences
    // that change; each one is decoded and checked before anything is written.
    struct Candidate {
        std::uint8_t lead, leadSpan, next, nextSpan;
    };
    // Two rules cover both directions exactly: one for ASCII, or one per lead byte
    // of the ideographic space and full stop (E3) and of the full-width forms (EF).
    static constexpr std::size_t candidateRules = 2;

    bool isCandidate(const unsigned char *p, const unsigned char *end) const noexcept;

    // For every code unit, the UTF-8 of what the kernel maps it to, so that writing a
    // character is one four-byte store whether it changes or not; the fourth byte
    // holds the length. Surrogates have no entry: they never are decoded.
    std::vector<std::array<unsigned char, 4>> m_utf8;
    std::array<Candidate, candidateRules> m_rules{};
};

// Reads up to size bytes into buffer: returns the count, 0 at end of input, or -1
// with errno set.
using ReadFunction = std::function<long(unsigned char *buffer, std::size_t size)>;
// Writes all of data; returns false with errno set when that fails.
using WriteFunction = std::function<bool(const unsigned char *data, std::size_t size)>;

struct StreamResult {
    enum Status { Done, ReadFailed, WriteFailed };
    Status status = Done;
    int error = 0; // errno of the failed call
};

// A filter with fixed-size buffers, allocated once and reused for every input, so
// that memory stays the same whatever the size of the input.
class StreamConverter
{
public:
    static constexpr std::size_t defaultChunkSize = 128 * 1024;
    explicit StreamConverter(const UnitMapping &mapping, std::size_t chunkSize = defaultChunkSize);
    explicit StreamConverter(Direction direction, std::size_t chunkSize = defaultChunkSize);

    // Converts one whole input, from its first read to its end. When a read fails,
    // what was read before is still converted and written, then ReadFailed is
    // returned; a failed write stops at once.
    StreamResult run(const ReadFunction &read, const WriteFunction &write);

private:
    Utf8WidthFilter m_filter;
    std::size_t m_chunkSize;
    std::vector<unsigned char> m_input;
    std::vector<unsigned char> m_output;
};

} // namespace morvik::cli
