#include "diagnostics.h"

#include "engine/utf8.h"

#include <string>

namespace morvik::lsp {
namespace {

using nlohmann::json;

constexpr int severityWarning = 2;

// The characters of what changes, as check mode names them: "U+FF76 U+FF9E".
std::string codePoints(std::string_view utf8, std::u16string &units)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string names;
    const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
    const auto *end = p + utf8.size();
    while (p < end) {
        const converter::utf8::Sequence sequence = converter::utf8::decode(p, end);
        const char32_t c = sequence.length == 0 ? U'\uFFFD' : sequence.value;
        p += sequence.length == 0 ? 1 : sequence.length;
        names += names.empty() ? "U+" : " U+";
        std::string digits;
        for (char32_t rest = c; rest > 0 || digits.size() < 4; rest >>= 4)
            digits.insert(digits.begin(), hex[rest & 15]);
        names += digits;
        if (units.empty())
            units += char16_t(c < 0x10000 ? c : 0);
    }
    return names;
}

// The class of what changes, as --only names it: the first character's, or for a
// precomposed katakana (which becomes two half-width ones) that of what it becomes.
std::string classOf(const std::u16string &from, const std::string &to)
{
    const char *name = className(from.empty() ? u'\0' : from[0]);
    if (!name && !to.empty()) {
        std::u16string first;
        codePoints(to, first);
        name = className(first.empty() ? u'\0' : first[0]);
    }
    return name ? name : "";
}

} // namespace

json rangeJson(const TextDocument &text, std::size_t begin, std::size_t end, PositionEncoding encoding)
{
    const Position start = text.positionOf(begin, encoding);
    const Position stop = text.positionOf(end, encoding);
    return {{"start", {{"line", start.line}, {"character", start.character}}},
            {"end", {{"line", stop.line}, {"character", stop.character}}}};
}

json diagnosticJson(const OpenDocument &document, const Finding &finding, PositionEncoding encoding)
{
    const TextDocument &text = document.text();
    const std::string to(document.findings().to(finding));
    const std::string_view from = std::string_view(text.text()).substr(finding.offset, finding.length);
    std::u16string first;
    const std::string names = codePoints(from, first);
    return {{"range", rangeJson(text, finding.offset, finding.offset + finding.length, encoding)},
            {"severity", severityWarning},
            {"source", "morvik"},
            {"code", classOf(first, to)},
            {"message", "'" + std::string(from) + "' (" + names + ") -> '" + to + "'"}};
}

json diagnosticsOf(const OpenDocument &document, PositionEncoding encoding, const Translate &translate)
{
    json diagnostics = json::array();
    const std::vector<Finding> &all = document.findings().all();
    const std::size_t listed = std::min(all.size(), maxDiagnostics);
    for (std::size_t i = 0; i < listed; ++i)
        diagnostics.push_back(diagnosticJson(document, all[i], encoding));
    if (all.size() > listed) {
        const Finding &next = all[listed];
        diagnostics.push_back(
            {{"range", rangeJson(document.text(), next.offset, next.offset + next.length, encoding)},
             {"severity", severityWarning},
             {"source", "morvik"},
             {"message", translate(Message("characters that would change but are not listed here: %s",
                                           {std::to_string(all.size() - listed)}))}});
    }
    return diagnostics;
}

json textEditJson(const OpenDocument &document, const Finding &finding, PositionEncoding encoding)
{
    return {{"range", rangeJson(document.text(), finding.offset, finding.offset + finding.length, encoding)},
            {"newText", document.findings().to(finding)}};
}

} // namespace morvik::lsp
