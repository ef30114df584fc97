#pragma once

#include "rules/directives.h"
#include "rules/unitmapping.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The width conversion on UTF-8 byte streams, for the command-line filter.
//
// Every valid UTF-8 sequence converts as the mapping converts the same character;
// every byte that is not part of a valid sequence is copied unchanged. The kernel's
// mapping, and so every mapping narrowed from it, changes only these characters:
//   towards full width, printable ASCII (bytes 20-7E), one byte each;
//   towards half width, U+3000-U+303F (E3 80 xx) and U+FF00-U+FF7F (EF BC xx, EF BD xx),
//     three bytes each.
// So a change starts only at one of those bytes followed by one of those second bytes;
// every other byte is copied as it is, and at most the first two bytes of a three-byte
// sequence wait for the next chunk. A test proves these rules against the kernel's
// mapping of all 65,536 code units.
namespace morvik::converter {

using morvik::ReadFunction;
using morvik::StreamResult;
using morvik::WriteFunction;

struct Utf8FilterTables;
class Utf8TableFilter;

class Utf8WidthFilter
{
public:
    // Throws std::logic_error if the mapping changes a character outside the rules
    // above, which a UnitMapping never does.
    explicit Utf8WidthFilter(const UnitMapping &mapping);
    // The conversion routines' own mapping in that direction.
    explicit Utf8WidthFilter(Direction direction);
    ~Utf8WidthFilter();
    Utf8WidthFilter(const Utf8WidthFilter &other);
    Utf8WidthFilter &operator=(const Utf8WidthFilter &other);

    // Whether bytes lead, second start a character that may change in this direction,
    // and how long such a character is (see above).
    static constexpr bool mayStartChange(Direction direction, unsigned lead, unsigned second) noexcept
    {
        if (direction == Direction::ToFull)
            return lead >= 0x20 && lead <= 0x7E;
        return (lead == 0xE3 && second == 0x80) || (lead == 0xEF && (second == 0xBC || second == 0xBD));
    }
    static constexpr std::size_t changeLength(Direction direction) noexcept
    {
        return direction == Direction::ToFull ? 1 : 3;
    }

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
    // consume: before a sequence at the end that the next chunk may complete (at most
    // maxCarry bytes), or n when atEnd.
    Find findChange(const unsigned char *in, std::size_t n, bool atEnd) const noexcept;

    static constexpr std::size_t maxCarry = 2;
    // One byte can become three (a printable ASCII character in its full-width form);
    // the vector paths may store up to 64 bytes past the last one they keep.
    static constexpr std::size_t outputBound(std::size_t n) noexcept { return 3 * n + 64; }

    // The ways to convert: the plain byte-table path first, which is the oracle of the
    // others, then the vector paths from narrowest to widest. A filter uses the widest
    // that the CPU has; tests, the fuzzer and the benchmark go through all of them.
    struct Path {
        const char *name;
        bool (*cpuSupports)() noexcept;
        Step (*convert)(const Utf8FilterTables &, const unsigned char *, std::size_t, unsigned char *, bool) noexcept;
        Find (*findChange)(const Utf8FilterTables &, const unsigned char *, std::size_t, bool) noexcept;
    };
    static constexpr std::size_t pathCount = 5;
    static const Path *paths() noexcept; // pathCount of them
    // Uses path instead, which the CPU must have.
    void usePath(const Path &path) noexcept { m_path = &path; }
    const Path &path() const noexcept { return *m_path; }

private:
    std::unique_ptr<Utf8FilterTables> m_tables;
    const Path *m_path;
};

// A filter with fixed-size buffers, allocated once and reused for every input, so
// that memory stays the same whatever the size of the input.
class StreamConverter
{
public:
    static constexpr std::size_t defaultChunkSize = 1024 * 1024;
    explicit StreamConverter(const UnitMapping &mapping, std::size_t chunkSize = defaultChunkSize);
    explicit StreamConverter(Direction direction, std::size_t chunkSize = defaultChunkSize);
    explicit StreamConverter(const Utf8WidthFilter &filter, std::size_t chunkSize = defaultChunkSize);
    // With the table filter instead, which must outlive the converter.
    explicit StreamConverter(const Utf8TableFilter &filter, std::size_t chunkSize = defaultChunkSize);

    // Converts one whole input, from its first read to its end. When a read fails,
    // what was read before is still converted and written, then ReadFailed is
    // returned; a failed write stops at once.
    StreamResult run(const ReadFunction &read, const WriteFunction &write);

    // On by default: once an input is larger than one chunk, run() calls write on a
    // second thread, one chunk behind, while the next chunk is read and converted;
    // write is then never called at the same time as itself, but at the same time as
    // read, and a failed write stops the run after at most one more read. Where no
    // thread can be started, run() works alone. With 1 MiB chunks the overlap made
    // every case of bench/cli/run.sh faster (10-40 %); with 128 KiB chunks the
    // hand-overs cost more than it gained.
    void setWriterThread(bool on) noexcept { m_writerThread = on; }

    // Off by default: leaves alone what the text's directives keep (directives.h).
    void setDirectives(bool on) noexcept { m_directivesOn = on; }

private:
    // Runs on this thread until the input ends (a result) or bytes have been read.
    Utf8WidthFilter::Step convertChunk(const unsigned char *in, std::size_t n, unsigned char *out, bool atEnd);

    std::optional<StreamResult> runAlone(const ReadFunction &read, const WriteFunction &write, std::size_t &carried,
                                         std::size_t bytes);
    StreamResult runWithWriter(const ReadFunction &read, const WriteFunction &write, std::size_t carried);
    Utf8WidthFilter::Step convertPiece(const unsigned char *in, std::size_t n, unsigned char *out,
                                       bool atEnd) const noexcept;

    std::optional<Utf8WidthFilter> m_filter;
    const Utf8TableFilter *m_table = nullptr;
    std::size_t m_chunkSize;
    bool m_writerThread = true;
    bool m_directivesOn = false;
    Directives m_directives;
    std::size_t m_outputSize;
    std::unique_ptr<unsigned char[]> m_input;
    std::unique_ptr<unsigned char[]> m_output; // two halves: one written while the other is filled
};

} // namespace morvik::converter
