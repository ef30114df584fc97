#pragma once

#include "convert.h"
#include "findings.h"
#include "textdocument.h"

#include <memory>
#include <optional>
#include <string>

// A document the client has open: its text, the converter its options make, and what
// that converter finds in it, kept up to date edit by edit.
namespace morvik::lsp {

struct Range {
    Position start;
    Position end;
};

class OpenDocument
{
public:
    OpenDocument(std::string text, std::string path);

    const TextDocument &text() const noexcept { return m_text; }
    const std::string &path() const noexcept { return m_path; }
    // What would change; nothing when the document is checked with no options, or is
    // not text (it holds a NUL byte, as a binary file does).
    const Findings &findings() const noexcept { return m_findings; }
    bool isText() const noexcept { return m_isText; }

    // The options to check with, or none; checks the whole document again.
    void setOptions(const std::optional<Options> &options);
    // One change of the client's: range replaced by newText, or the whole text when
    // there is no range. Positions past a line's end or the text's end mean those ends.
    void edit(const std::optional<Range> &range, std::string newText, PositionEncoding encoding);

private:
    void checkAll();

    TextDocument m_text;
    std::string m_path;
    std::unique_ptr<TextStream> m_checker;
    Findings m_findings;
    bool m_isText = true;
};

} // namespace morvik::lsp
