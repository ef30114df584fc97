#pragma once

#include "convert.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What --check finds in a document, kept by byte offset, and found again after an edit
// only where the edit can change it.
namespace morvik::lsp {

struct Finding {
    std::size_t offset = 0;   // in the document's UTF-8
    std::uint32_t length = 0; // bytes of what changes
    std::string to;           // what it becomes, UTF-8
};

class Findings
{
public:
    void checkAll(std::string_view text, const Converter &converter);
    // After the bytes [begin, oldEnd) of the text became [begin, newEnd) of `text`:
    // checks again the lines the edit touched, or everything after them when a
    // directive may have come or gone there.
    void update(std::string_view oldRegion, std::string_view text, std::size_t begin, std::size_t oldEnd,
                std::size_t newEnd, const Converter &converter);
    void clear() noexcept { m_all.clear(); }

    const std::vector<Finding> &all() const noexcept { return m_all; }
    // The findings that start in [begin, end).
    std::pair<std::vector<Finding>::const_iterator, std::vector<Finding>::const_iterator>
    within(std::size_t begin, std::size_t end) const noexcept;

    // The lines, ending in LF, around [begin, end) of text: from the start of the line
    // that holds begin to the end of the line that holds end.
    static std::pair<std::size_t, std::size_t> wholeLines(std::string_view text, std::size_t begin,
                                                          std::size_t end) noexcept;

private:
    std::vector<Finding> m_all; // by offset
};

// Whether text may hold a directive (morvik-disable...), which reaches past its line.
bool mayHoldDirective(std::string_view text) noexcept;

} // namespace morvik::lsp
