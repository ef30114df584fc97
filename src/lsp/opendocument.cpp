#include "opendocument.h"

#include <algorithm>
#include <cstring>

namespace morvik::lsp {

OpenDocument::OpenDocument(std::string text, std::string path)
    : m_text(std::move(text))
    , m_path(std::move(path))
{
}

void OpenDocument::setOptions(const std::optional<Options> &options)
{
    m_checker = options ? std::make_unique<TextStream>(*options) : nullptr;
    checkAll();
}

void OpenDocument::checkAll()
{
    const std::string &text = m_text.text();
    m_isText = std::memchr(text.data(), '\0', text.size()) == nullptr;
    if (m_checker && m_isText)
        m_findings.checkAll(text, *m_checker);
    else
        m_findings.clear();
}

void OpenDocument::edit(const std::optional<Range> &range, std::string newText, PositionEncoding encoding)
{
    if (!range) {
        m_text = TextDocument(std::move(newText));
        checkAll();
        return;
    }
    std::size_t begin = m_text.offsetOf(range->start, encoding);
    std::size_t end = m_text.offsetOf(range->end, encoding);
    if (end < begin)
        std::swap(begin, end);
    const auto [regionBegin, oldRegionEnd] = Findings::wholeLines(m_text.text(), begin, end);
    const std::string oldRegion = m_text.text().substr(regionBegin, oldRegionEnd - regionBegin);
    const bool addsNul = std::memchr(newText.data(), '\0', newText.size()) != nullptr;
    m_text.replace(begin, end, newText);
    // A document that is no text, or becomes one or stops being one, is seen whole.
    if (addsNul || !m_isText) {
        checkAll();
        return;
    }
    if (!m_checker)
        return;
    const std::size_t newRegionEnd = oldRegionEnd - (end - begin) + newText.size();
    m_findings.update(oldRegion, m_text.text(), regionBegin, oldRegionEnd, newRegionEnd, *m_checker);
}

} // namespace morvik::lsp
