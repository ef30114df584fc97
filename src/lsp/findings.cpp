#include "findings.h"

#include "engine/utf8.h"

#include <algorithm>
#include <cstring>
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

Finding Findings::made(std::uint64_t offset, std::size_t length, const std::u16string &to)
{
    Finding finding;
    finding.offset = offset;
    finding.length = std::uint8_t(length);
    const std::string bytes = utf8Of(to);
    if (bytes.size() <= sizeof finding.to) {
        finding.toLength = std::uint8_t(bytes.size());
        std::copy(bytes.begin(), bytes.end(), finding.to);
    } else {
        const auto index = std::uint32_t(m_longTo.size());
        m_longTo.push_back(bytes);
        finding.toLength = longTo;
        std::memcpy(finding.to, &index, sizeof index);
    }
    return finding;
}

std::string_view Findings::to(const Finding &finding) const noexcept
{
    if (finding.toLength != longTo)
        return std::string_view(finding.to, finding.toLength);
    std::uint32_t index;
    std::memcpy(&index, finding.to, sizeof index);
    return m_longTo[index];
}

// The findings of text[begin, end), which starts a line, with the directives in force
// there.
std::vector<Finding> Findings::checkRegion(std::string_view text, std::size_t begin, std::size_t end,
                                           TextStream &checker)
{
    std::string context = m_mayHoldDirective ? directiveContext(text, begin) : std::string();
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
    std::string_view unread = checked;
    const auto read = [&unread](unsigned char *buffer, std::size_t size) -> long {
        const std::size_t count = std::min(size, unread.size());
        std::copy_n(unread.data(), count, buffer);
        unread.remove_prefix(count);
        return long(count);
    };
    checker.check(read, [&](const Change &change) {
        if (change.byte < contextSize)
            return;
        std::size_t length = 0;
        for (const char16_t c : change.from)
            length += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        found.push_back(made(begin + (change.byte - contextSize), length, change.to));
    });
    return found;
}

void Findings::checkAll(std::string_view text, TextStream &checker)
{
    m_longTo.clear();
    m_mayHoldDirective = mayHoldDirective(text);
    m_all = checkRegion(text, 0, text.size(), checker);
}

void Findings::update(std::string_view oldRegion, std::string_view text, std::size_t begin, std::size_t oldEnd,
                      std::size_t newEnd, TextStream &checker)
{
    const std::string_view newRegion = text.substr(begin, newEnd - begin);
    if (mayHoldDirective(oldRegion) || mayHoldDirective(newRegion)) {
        m_mayHoldDirective = true;
        oldEnd = std::numeric_limits<std::size_t>::max();
        newEnd = text.size();
    }
    const auto first = std::lower_bound(m_all.begin(), m_all.end(), begin,
                                        [](const Finding &f, std::size_t at) { return f.offset < at; });
    const auto last = std::lower_bound(first, m_all.end(), oldEnd,
                                       [](const Finding &f, std::size_t at) { return f.offset < at; });
    for (auto moved = last; moved != m_all.end(); ++moved)
        moved->offset = moved->offset - oldEnd + newEnd;
    std::vector<Finding> found = checkRegion(text, begin, newEnd, checker);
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
