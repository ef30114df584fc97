#include "glob.h"

#include <algorithm>
#include <vector>

namespace morvik::files {
namespace {

// One bracket set at pattern[0] == '['; returns its length, 0 when it never closes
// (the '[' is then an ordinary character).
std::size_t matchSet(std::string_view pattern, char c, bool &matched) noexcept
{
    std::size_t i = 1;
    const bool negated = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
    if (negated)
        ++i;
    bool found = false;
    for (bool first = true; i < pattern.size() && (first || pattern[i] != ']'); first = false) {
        const char low = pattern[i];
        char high = low;
        if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
            high = pattern[i + 2];
            i += 3;
        } else {
            ++i;
        }
        found = found || (c >= low && c <= high);
    }
    if (i >= pattern.size())
        return 0;
    matched = found != negated && c != '/';
    return i + 1;
}

bool matchPart(std::string_view pattern, std::string_view path) noexcept
{
    std::size_t p = 0, s = 0;
    // Where to go on after the last '*', should what follows it not match.
    std::size_t starP = std::string_view::npos, starS = 0;
    while (s < path.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = ++p;
            starS = s;
            continue;
        }
        if (p < pattern.size()) {
            if (pattern[p] == '?' && path[s] != '/') {
                ++p;
                ++s;
                continue;
            }
            if (pattern[p] == '[') {
                bool matched = false;
                if (const std::size_t length = matchSet(pattern.substr(p), path[s], matched)) {
                    if (matched) {
                        p += length;
                        ++s;
                        continue;
                    }
                } else if (path[s] == '[') {
                    ++p;
                    ++s;
                    continue;
                }
            } else if (pattern[p] != '?' && pattern[p] == path[s]) {
                ++p;
                ++s;
                continue;
            }
        }
        // A '*' never reaches over a '/'.
        if (starP == std::string_view::npos || path[starS] == '/')
            return false;
        p = starP;
        s = ++starS;
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// The parts of a path or a pattern, between its '/'s.
std::vector<std::string_view> partsOf(std::string_view text)
{
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t slash = text.find('/');
        parts.push_back(text.substr(0, slash));
        if (slash == std::string_view::npos)
            return parts;
        text.remove_prefix(slash + 1);
    }
}

// Run as an automaton over the path's parts: the set of pattern parts reached so far,
// where a "**" may take a part and stay. Trying each split of the path for each "**"
// instead grows as the depth to the power of their number.
bool matchPath(std::string_view pattern, std::string_view path)
{
    const std::vector<std::string_view> patternParts = partsOf(pattern);
    const std::size_t count = patternParts.size();
    const auto anyParts = [&patternParts](std::size_t i) { return patternParts[i] == "**"; };
    // A "**" may also take no part at all.
    const auto passEmpty = [&](std::vector<char> &reached) {
        for (std::size_t i = 0; i < count; ++i) {
            if (reached[i] && anyParts(i))
                reached[i + 1] = 1;
        }
    };
    std::vector<char> reached(count + 1, 0), next(count + 1, 0);
    reached[0] = 1;
    passEmpty(reached);
    for (const std::string_view part : partsOf(path)) {
        std::fill(next.begin(), next.end(), 0);
        for (std::size_t i = 0; i < count; ++i) {
            if (!reached[i])
                continue;
            if (anyParts(i))
                next[i] = 1;
            else if (matchPart(patternParts[i], part))
                next[i + 1] = 1;
        }
        passEmpty(next);
        reached.swap(next);
    }
    return reached[count] != 0;
}

} // namespace

bool globMatches(std::string_view pattern, std::string_view path)
{
    if (pattern.find('/') == std::string_view::npos) {
        const std::size_t slash = path.rfind('/');
        return matchPart(pattern, slash == std::string_view::npos ? path : path.substr(slash + 1));
    }
    if (pattern.front() == '/')
        pattern.remove_prefix(1);
    return matchPath(pattern, path);
}

} // namespace morvik::files
