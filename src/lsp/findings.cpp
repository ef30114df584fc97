#include "findings.h"

#include "engine/utf8.h"

#include <algorithm>
#include <limits>

namespace morvik::lsp {
namespace {

constexpr std::string_view directiveStart = "morvik-";

std::string utf8Of(const std::u16string &units)
{
    std::string out;
    for (const char16_t c : units) {
        unsigned char bytes[4];
        out.append(reinterpret_cast<const char *>(bytes),
                   reinterpret_cast<const char *>(converter::utf8::encode(c, bytes)));
    }
    return out;
}

// The lines before `begin` that set what holds at it: every line that may hold a
// directive, then the line just before, for a morvik-disable-next-line there. Checked
// before the region, they leave the directives as the whole text would.
std::string directiveContext(std::string_view text, std::size_t begin)
{
    std::string context;
    std::size_t lastTaken = std::string_view::npos;
    const auto takeLineAt = [&](std::size_t at) {
        const std::size_t lineBegin = Findings::wholeLines(text, at, at).first;
        if (lineBegin == lastTaken)
            return;
        const std::size_t lineEnd = text.find('\n', lineBegin);
        context.append(text.substr(lineBegin, lineEnd - lineBegin + 1));
        lastTaken = lineBegin;
    };
    const std::string_view before = text.substr(0, begin);
    for (std::size_t at = before.find(directiveStart); at != std::string_view::npos;
         at = before.find(directiveStart, at + directiveStart.size()))
        takeLineAt(at);
    if (begin > 0)
        takeLineAt(begin - 1);
    return context;
}

// The findings of text[begin, end), which starts a line, with the directives in force
// there.
std::vector<Finding> checkRegion(std::string_view text, std::size_t begin, std::size_t end,
                                 const Converter &converter)
{
    std::string context = directiveContext(text, begin);
    const std::size_t contextSize = context.size();
    const std::string_view region = text.substr(begin, end - begin);
    std::string joined;
    std::string_view checked = region;
    if (contextSize > 0) {
        joined = std::move(context);
        joined.append(region);
        checked = joined;
    }
    std::vector<Finding> found;
    converter.check(checked, [&](const Change &change) {
        if (change.byte < contextSize)
            return;
        Finding finding;
        finding.offset = begin + std::size_t(change.byte - contextSize);
        finding.to = utf8Of(change.to);
        finding.length = std::uint32_t(utf8Of(change.from).size());
        found.push_back(std::move(finding));
    });
    return found;
}

} // namespace

bool mayHoldDirective(std::string_view text) noexcept
{
    return text.find(directiveStart) != std::string_view::npos;
}

std::pair<std::size_t, std::size_t> Findings::wholeLines(std::string_view text, std::size_t begin,
                                                         std::size_t end) noexcept
{
    const std::size_t breakBefore = begin == 0 ? std::string_view::npos : text.rfind('\n', begin - 1);
    const std::size_t lineBegin = breakBefore == std::string_view::npos ? 0 : breakBefore + 1;
    const std::size_t breakAfter = text.find('\n', end);
    const std::size_t lineEnd = breakAfter == std::string_view::npos ? text.size() : breakAfter + 1;
    return {lineBegin, lineEnd};
}

void Findings::checkAll(std::string_view text, const Converter &converter)
{
    m_all = checkRegion(text, 0, text.size(), converter);
}

void Findings::update(std::string_view oldRegion, std::string_view text, std::size_t begin, std::size_t oldEnd,
                      std::size_t newEnd, const Converter &converter)
{
    const std::string_view newRegion = text.substr(begin, newEnd - begin);
    if (mayHoldDirective(oldRegion) || mayHoldDirective(newRegion)) {
        oldEnd = std::numeric_limits<std::size_t>::max();
        newEnd = text.size();
    }
    const auto first = std::lower_bound(m_all.begin(), m_all.end(), begin,
                                        [](const Finding &f, std::size_t at) { return f.offset < at; });
    const auto last = std::lower_bound(first, m_all.end(), oldEnd,
                                       [](const Finding &f, std::size_t at) { return f.offset < at; });
    for (auto moved = last; moved != m_all.end(); ++moved)
        moved->offset = moved->offset - oldEnd + newEnd;
    std::vector<Finding> found = checkRegion(text, begin, newEnd, converter);
    const auto at = m_all.erase(first, last);
    m_all.insert(at, std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
}

std::pair<std::vector<Finding>::const_iterator, std::vector<Finding>::const_iterator>
Findings::within(std::size_t begin, std::size_t end) const noexcept
{
    const auto byOffset = [](const Finding &f, std::size_t at) { return f.offset < at; };
    const auto first = std::lower_bound(m_all.begin(), m_all.end(), begin, byOffset);
    const auto last = std::lower_bound(first, m_all.end(), end, byOffset);
    return {first, last};
}

} // namespace morvik::lsp
