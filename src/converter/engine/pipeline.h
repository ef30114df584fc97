#pragma once

#include "engine/characterfilter.h"
#include "engine/position.h"
#include "engine/protectedfilter.h"
#include "engine/utf8tablefilter.h"
#include "engine/utf8widthfilter.h"
#include "rules/directives.h"
#include "rules/mapping.h"

#include <cstddef>
#include <optional>
#include <vector>

// What morvik-convert does to one input, whatever it is read from and written to:
// convert it, or find what would change. The fast filter does the work unless a
// protection needs to see each character's neighbours, or the mapping goes beyond the
// routines' table; both read in fixed chunks, so memory stays the same whatever the
// size of the input.
namespace morvik::converter {

class Pipeline
{
public:
    Pipeline(const Mapping &mapping, unsigned protection, std::size_t chunkSize = StreamConverter::defaultChunkSize);
    Pipeline(const Pipeline &) = delete;
    Pipeline &operator=(const Pipeline &) = delete;

    // Converts one whole input, as StreamConverter::run does.
    StreamResult convert(const ReadFunction &read, const WriteFunction &write);

    // Calls onChange for every character that would change. With firstOnly it stops
    // reading soon after the first one, for a caller that only needs to know whether.
    StreamResult check(const ReadFunction &read, const ChangeFunction &onChange, bool firstOnly);

    // Called from onChange: check() returns soon after, as when nobody reads on.
    void stop() noexcept { m_stopped = true; }

    // For a run that reads an input whole instead (a syntax's): starts the next input
    // and gives a position counter started as this pipeline's, and the flag stop() sets.
    PositionCounter startWholeInput() noexcept;
    const bool &stopped() const noexcept { return m_stopped; }

    // True when the fast filter does the work: no protection, no sequences, and only
    // changes that the routines' table makes.
    bool isFast() const noexcept { return m_fast; }

    // What a Change's column counts (characters unless set).
    void setColumns(ColumnUnit unit) noexcept;
    // How the next inputs' text is laid out in their file, for the byte positions:
    // UTF-8 unless set, how many bytes of the file come before the text, and for
    // another encoding the bytes of each character.
    void setFileEncoding(PositionCounter::FileEncoding encoding, std::uint64_t startByte,
                         const PositionCounter::SizeFunction *sizeOf = nullptr) noexcept
    {
        m_fileEncoding = encoding;
        m_startByte = startByte;
        m_sizeOf = sizeOf;
    }

private:
    StreamResult runSlow(const ReadFunction &read, const WriteFunction *write, const ChangeFunction &onChange,
                         bool firstOnly);
    StreamResult checkFast(const ReadFunction &read, const ChangeFunction &onChange, bool firstOnly);
    void startInput() noexcept;

    UnitMapping m_mapping;
    bool m_fast;
    bool m_stopped = false;
    std::size_t m_chunkSize;
    // Made only for the fast path: building their tables takes longer than a small run.
    // Converts what the vector filter cannot, when nothing is protected; then
    // m_converter runs it, so a pipeline stays where it was made.
    std::optional<Utf8TableFilter> m_table;
    std::optional<StreamConverter> m_converter;
    std::optional<Utf8WidthFilter> m_filter;
    CharacterFilter m_slow;
    // Converts with protection, when there are no sequences.
    std::optional<ProtectedFilter> m_protected;
    PositionCounter m_position; // the fast check's; the slow filter has its own
    PositionCounter::FileEncoding m_fileEncoding = PositionCounter::FileEncoding::Utf8;
    std::uint64_t m_startByte = 0;
    const PositionCounter::SizeFunction *m_sizeOf = nullptr;
    Directives m_directives;
    std::vector<unsigned char> m_input;
    std::vector<unsigned char> m_output;
};

} // namespace morvik::converter
