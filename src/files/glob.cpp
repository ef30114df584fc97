#include "glob.h"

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

bool matchPath(std::string_view pattern, std::string_view path) noexcept
{
    if (pattern.substr(0, 2) == "**" && (pattern.size() == 2 || pattern[2] == '/')) {
        if (pattern.size() == 2)
            return true;
        const std::string_view rest = pattern.substr(3);
        for (std::size_t at = 0;;) {
            if (matchPath(rest, path.substr(at)))
                return true;
            const std::size_t slash = path.find('/', at);
            if (slash == std::string_view::npos)
                return false;
            at = slash + 1;
        }
    }
    const std::size_t slash = pattern.find('/');
    if (slash == std::string_view::npos)
        return path.find('/') == std::string_view::npos && matchPart(pattern, path);
    const std::size_t pathSlash = path.find('/');
    if (pathSlash == std::string_view::npos) {
        // "a/**" also matches "a" itself.
        return pattern.substr(slash) == "/**" && matchPart(pattern.substr(0, slash), path);
    }
    return matchPart(pattern.substr(0, slash), path.substr(0, pathSlash))
           && matchPath(pattern.substr(slash + 1), path.substr(pathSlash + 1));
}

} // namespace

bool globMatches(std::string_view pattern, std::string_view path) noexcept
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
