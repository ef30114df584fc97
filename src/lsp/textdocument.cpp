#include "textdocument.h"

#include <algorithm>
#include <cstring>

namespace morvik::lsp {

TextDocument::TextDocument(std::string text)
    : m_text(std::move(text))
{
    m_lineStarts.push_back(0);
    // Most texts have no CR: their lines are found with memchr alone.
    if (std::memchr(m_text.data(), '\r', m_text.size()) == nullptr) {
        const char *const begin = m_text.data();
        const char *const end = begin + m_text.size();
        for (const char *p = begin; (p = static_cast<const char *>(std::memchr(p, '\n', std::size_t(end - p))));)
            m_lineStarts.push_back(std::size_t(++p - begin));
        return;
    }
    for (std::size_t i = 1; i <= m_text.size(); ++i) {
        if (lineStartsAt(i))
            m_lineStarts.push_back(i);
    }
}

bool TextDocument::lineStartsAt(std::size_t offset) const noexcept
{
    const char before = m_text[offset - 1];
    return before == '\n' || (before == '\r' && (offset == m_text.size() || m_text[offset] != '\n'));
}

std::size_t TextDocument::lineOf(std::size_t offset) const noexcept
{
    return std::size_t(std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), offset) - m_lineStarts.begin()) - 1;
}

std::string_view TextDocument::lineText(std::size_t line) const noexcept
{
    const std::size_t begin = m_lineStarts[line];
    if (line + 1 == m_lineStarts.size())
        return std::string_view(m_text).substr(begin);
    std::size_t end = m_lineStarts[line + 1] - 1; // the break's last byte
    if (m_text[end] == '\n' && end > begin && m_text[end - 1] == '\r')
        --end;
    return std::string_view(m_text).substr(begin, end - begin);
}

std::size_t TextDocument::offsetOf(Position position, PositionEncoding encoding) const noexcept
{
    if (position.line >= m_lineStarts.size())
        return m_text.size();
    const std::string_view line = lineText(std::size_t(position.line));
    return m_lineStarts[std::size_t(position.line)] + bytesFor(line, position.character, encoding);
}

Position TextDocument::positionOf(std::size_t offset, PositionEncoding encoding) const noexcept
{
    const std::size_t line = lineOf(offset);
    const std::string_view before = std::string_view(m_text).substr(m_lineStarts[line], offset - m_lineStarts[line]);
    return {line, unitsIn(before, encoding)};
}

void TextDocument::replace(std::size_t begin, std::size_t end, std::string_view with)
{
    m_text.replace(begin, end - begin, with);
    const std::size_t added = with.size();
    // Lines that start before begin stay (a start depends on the bytes before it and,
    // after a CR, the one at it); those after the old end move by the difference; the
    // rest, from begin to the end of the new text, are found again.
    const auto first = std::lower_bound(m_lineStarts.begin() + 1, m_lineStarts.end(), std::max<std::size_t>(begin, 1));
    const auto last = std::upper_bound(first, m_lineStarts.end(), end);
    std::vector<std::size_t> found;
    for (std::size_t i = std::max<std::size_t>(begin, 1); i <= begin + added && i <= m_text.size(); ++i) {
        if (lineStartsAt(i))
            found.push_back(i);
    }
    const auto after = m_lineStarts.erase(first, last);
    for (auto moved = after; moved != m_lineStarts.end(); ++moved)
        *moved = *moved - end + begin + added;
    m_lineStarts.insert(after, found.begin(), found.end());
}

} // namespace morvik::lsp
