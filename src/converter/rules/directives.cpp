#include "rules/directives.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <string_view>

namespace morvik::converter {
namespace {

constexpr std::string_view prefix = "morvik-";
constexpr unsigned char prefixBytes[] = {'m', 'o', 'r', 'v', 'i', 'k', '-'};

bool isWordByte(unsigned char b) noexcept
{
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' || b == '_';
}

// Every chunk of every input is searched, so this is on the fast path: the C
// library's memmem where there is one (emscripten's libc++ has no searcher object).
const unsigned char *find(const unsigned char *p, const unsigned char *end) noexcept
{
#if defined(__GLIBC__) || defined(__EMSCRIPTEN__)
    const void *found = ::memmem(p, std::size_t(end - p), prefixBytes, sizeof prefixBytes);
    return found ? static_cast<const unsigned char *>(found) : end;
#else
    static const std::boyer_moore_horspool_searcher searcher(std::begin(prefixBytes), std::end(prefixBytes));
    return std::search(p, end, searcher);
#endif
}

} // namespace

void Directives::reset() noexcept
{
    *this = Directives();
}

std::size_t Directives::completeLines(const unsigned char *in, std::size_t n, bool atEnd, std::size_t maxLine) noexcept
{
    if (atEnd)
        return n;
    std::size_t last = n;
    while (last > 0 && in[last - 1] != '\n')
        --last;
    if (n - last > maxLine)
        return n;
    return last;
}

bool Directives::quiet(const unsigned char *text, std::size_t n) const noexcept
{
    return m_atLineStart && !m_inBlock && !m_nextLine && find(text, text + n) == text + n;
}

bool Directives::takeLine(const unsigned char *line, std::size_t n) noexcept
{
    if (m_atLineStart) {
        m_lineLeftAlone = m_inBlock || m_nextLine;
        m_nextLine = false;
    }
    const unsigned char *end = line + n;
    for (const unsigned char *p = find(line, end); p != end; p = find(p + 1, end)) {
        if (p > line && isWordByte(p[-1]))
            continue;
        const unsigned char *wordEnd = p + prefix.size();
        while (wordEnd < end && isWordByte(*wordEnd))
            ++wordEnd;
        const std::string_view word(reinterpret_cast<const char *>(p) + prefix.size(),
                                    std::size_t(wordEnd - p) - prefix.size());
        if (word == "disable-line") {
            m_lineLeftAlone = true;
        } else if (word == "disable-next-line") {
            m_nextLine = true;
        } else if (word == "disable") {
            m_inBlock = true;
            m_lineLeftAlone = true;
        } else if (word == "enable") {
            m_lineLeftAlone = m_lineLeftAlone || m_inBlock;
            m_inBlock = false;
        }
    }
    m_atLineStart = n > 0 && line[n - 1] == '\n';
    return m_lineLeftAlone;
}

} // namespace morvik::converter
