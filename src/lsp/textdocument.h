#pragma once

#include "positionencoding.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// An open document's text in UTF-8 and where its lines start, as the protocol counts
// lines: a line ends at LF, CR LF or a lone CR.
namespace morvik::lsp {

struct Position {
    std::uint64_t line = 0;
    std::uint64_t character = 0;
};

class TextDocument
{
public:
    explicit TextDocument(std::string text);

    const std::string &text() const noexcept { return m_text; }
    std::size_t lineCount() const noexcept { return m_lineStarts.size(); }
    // The line that holds the byte at offset (the last line for the end).
    std::size_t lineOf(std::size_t offset) const noexcept;
    // A line's text without its line break.
    std::string_view lineText(std::size_t line) const noexcept;
    std::size_t lineStart(std::size_t line) const noexcept { return m_lineStarts[line]; }

    // The byte a position names. As the protocol asks, a character past its line's end
    // means the line's end; so does a line past the last, for the text's end.
    std::size_t offsetOf(Position position, PositionEncoding encoding) const noexcept;
    Position positionOf(std::size_t offset, PositionEncoding encoding) const noexcept;

    // Replaces text[begin, end) (begin <= end <= size) and finds the lines again where
    // that can move them.
    void replace(std::size_t begin, std::size_t end, std::string_view with);

private:
    // Whether a line starts at offset (0 < offset <= size).
    bool lineStartsAt(std::size_t offset) const noexcept;

    std::string m_text;
    std::vector<std::size_t> m_lineStarts; // the first is 0
};

} // namespace morvik::lsp
