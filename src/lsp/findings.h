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

// Small, as a document may have millions and an edit moves those after it.
struct Finding {
    std::uint64_t offset = 0; // in the document's UTF-8
    std::uint8_t length = 0;  // bytes of what changes
    // What it becomes, UTF-8: here when it fits, else Findings keeps it (toLength is
    // longTo and to holds its index).
    std::uint8_t toLength = 0;
    char to[6] = {};
};

class Findings
{
public:
    // checker is the options' stream, which checks UTF-8 as --check does.
    void checkAll(std::string_view text, TextStream &checker);
    // After the bytes [begin, oldEnd) of the text became [begin, newEnd) of `text`:
    // checks again the lines the edit touched, or everything after them when a
    // directive may have come or gone there.
    void update(std::string_view oldRegion, std::string_view text, std::size_t begin, std::size_t oldEnd,
                std::size_t newEnd, TextStream &checker);
    void clear() noexcept { m_all.clear(); }

    const std::vector<Finding> &all() const noexcept { return m_all; }
    // What a finding's text becomes.
    std::string_view to(const Finding &finding) const noexcept;
    // The findings that start in [begin, end).
    std::pair<std::vector<Finding>::const_iterator, std::vector<Finding>::const_iterator>
    within(std::size_t begin, std::size_t end) const noexcept;

    // The lines, ending in LF, around [begin, end) of text: from the start of the line
    // that holds begin to the end of the line that holds end.
    static std::pair<std::size_t, std::size_t> wholeLines(std::string_view text, std::size_t begin,
                                                          std::size_t end) noexcept;

private:
    static constexpr std::uint8_t longTo = 0xFF;

    std::vector<Finding> checkRegion(std::string_view text, std::size_t begin, std::size_t end, TextStream &checker);
    Finding made(std::uint64_t offset, std::size_t length, const std::u16string &to);

    std::vector<Finding> m_all; // by offset
    std::vector<std::string> m_longTo; // none with the mappings there are
    bool m_mayHoldDirective = false; // whether the text may hold one anywhere
};

// Whether text may hold a directive (morvik-disable...), which reaches past its line.
bool mayHoldDirective(std::string_view text) noexcept;

} // namespace morvik::lsp
