#include "codeactions.h"

#include "diagnostics.h"

#include <algorithm>

namespace morvik::lsp {
namespace {

using nlohmann::json;
using Iterator = std::vector<Finding>::const_iterator;

// Enough for any cursor or selection a writer makes; a range over a whole large
// document gets its fix-all instead of thousands of quick fixes.
constexpr std::size_t maxQuickFixes = 100;

// Whether the client asked for actions of this kind: "source.fixAll" asks for
// "source.fixAll.morvik" as well.
bool wanted(const json &only, const std::string &kind)
{
    if (!only.is_array())
        return true;
    for (const json &entry : only) {
        if (!entry.is_string())
            continue;
        const std::string asked = entry.get<std::string>();
        if (kind == asked || kind.compare(0, asked.size() + 1, asked + ".") == 0)
            return true;
    }
    return false;
}

json editOf(const std::string &uri, const OpenDocument &document, Iterator first, Iterator last,
            PositionEncoding encoding)
{
    json edits = json::array();
    for (Iterator f = first; f != last; ++f)
        edits.push_back(textEditJson(document, *f, encoding));
    return {{"changes", {{uri, std::move(edits)}}}};
}

json action(const Message &title, const char *kind, json edit, const Translate &translate)
{
    return {{"title", translate(title)}, {"kind", kind}, {"edit", std::move(edit)}};
}

void addQuickFixes(json &actions, const OpenDocument &document, const ActionRequest &request, std::size_t begin,
                   std::size_t end, PositionEncoding encoding, const Translate &translate)
{
    const std::vector<Finding> &all = document.findings().all();
    // A finding that the range touches, or that holds the cursor.
    auto first = std::lower_bound(all.begin(), all.end(), begin,
                                  [](const Finding &f, std::size_t at) { return f.offset + f.length < at; });
    std::size_t made = 0;
    for (Iterator f = first; f != all.end() && f->offset <= end && made < maxQuickFixes; ++f, ++made) {
        const std::string from = document.text().text().substr(f->offset, f->length);
        json fix = action(Message("Convert '%s' to '%s'", {from, std::string(document.findings().to(*f))}), "quickfix",
                          editOf(request.uri, document, f, f + 1, encoding), translate);
        fix["diagnostics"] = json::array({diagnosticJson(document, *f, encoding)});
        fix["isPreferred"] = true;
        actions.push_back(std::move(fix));
    }
}

void addLineAction(json &actions, const OpenDocument &document, const ActionRequest &request,
                   PositionEncoding encoding, const Translate &translate)
{
    const TextDocument &text = document.text();
    std::uint64_t lastLine = request.range.end.line;
    if (lastLine > request.range.start.line && request.range.end.character == 0)
        --lastLine; // a selection of whole lines ends at the start of the next
    const std::uint64_t firstLine = std::min<std::uint64_t>(request.range.start.line, text.lineCount() - 1);
    lastLine = std::min<std::uint64_t>(std::max(lastLine, firstLine), text.lineCount() - 1);
    const std::size_t begin = text.lineStart(std::size_t(firstLine));
    const std::size_t end = lastLine + 1 < text.lineCount() ? text.lineStart(std::size_t(lastLine + 1)) : text.text().size();
    const auto [first, last] = document.findings().within(begin, end);
    if (first == last)
        return;
    const Message title = firstLine == lastLine ? Message("Convert this line") : Message("Convert these lines");
    actions.push_back(action(title, "quickfix", editOf(request.uri, document, first, last, encoding), translate));
}

} // namespace

json codeActions(const OpenDocument &document, const ActionRequest &request, PositionEncoding encoding,
                 const Translate &translate)
{
    json actions = json::array();
    const std::vector<Finding> &all = document.findings().all();
    if (all.empty())
        return actions;
    std::size_t begin = document.text().offsetOf(request.range.start, encoding);
    std::size_t end = document.text().offsetOf(request.range.end, encoding);
    if (end < begin)
        std::swap(begin, end);
    if (wanted(request.only, "quickfix")) {
        addQuickFixes(actions, document, request, begin, end, encoding, translate);
        addLineAction(actions, document, request, encoding, translate);
    }
    if (wanted(request.only, fixAllKind))
        actions.push_back(action(Message("Convert the whole document"), fixAllKind,
                                 editOf(request.uri, document, all.begin(), all.end(), encoding), translate));
    return actions;
}

json allEdits(const OpenDocument &document, PositionEncoding encoding)
{
    json edits = json::array();
    for (const Finding &finding : document.findings().all())
        edits.push_back(textEditJson(document, finding, encoding));
    return edits;
}

} // namespace morvik::lsp
