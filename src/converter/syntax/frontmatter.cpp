#include "syntax/frontmatter.h"

namespace morvik::converter {

namespace {

// The line at text[at], without its break and trailing blanks; next is where the
// following one starts.
std::string_view lineAt(std::string_view text, std::size_t at, std::size_t &next) noexcept
{
    std::size_t end = text.find('\n', at);
    next = end == text.npos ? text.size() : end + 1;
    end = end == text.npos ? text.size() : end;
    while (end > at && (text[end - 1] == '\r' || text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return text.substr(at, end - at);
}

} // namespace

std::size_t frontMatterEnd(std::string_view text, std::size_t start) noexcept
{
    std::size_t next = 0;
    const std::string_view opening = lineAt(text, start, next);
    if (opening != "---" && opening != "+++")
        return start;
    while (next < text.size()) {
        const std::string_view line = lineAt(text, next, next);
        if (line == opening || (opening == "---" && line == "..."))
            return next;
    }
    return start;
}

} // namespace morvik::converter
