#include "syntax/commentdirectives.h"

#include "rules/directives.h"

#include <algorithm>
#include <string>

namespace morvik::converter {

namespace {

struct Comment {
    std::size_t begin;
    std::size_t end;
};

std::vector<Comment> directiveComments(std::string_view text, const std::vector<HtmlRange> &html)
{
    std::vector<Comment> comments;
    std::size_t searchedTo = 0;
    for (const HtmlRange &range : html) {
        for (std::size_t at = std::max<std::size_t>(range.begin, searchedTo); at < range.end;) {
            const std::size_t open = text.substr(0, range.end).find("<!--", at);
            if (open == text.npos)
                break;
            std::size_t close = text.find("-->", open + 4);
            close = close == text.npos ? text.size() : close + 3;
            if (text.substr(open, close - open).find("morvik-") != text.npos)
                comments.push_back({open, close});
            at = searchedTo = close;
        }
    }
    return comments;
}

} // namespace

std::vector<std::pair<std::size_t, std::size_t>> linesLeftByComments(std::string_view text,
                                                                      const std::vector<HtmlRange> &html)
{
    std::vector<std::pair<std::size_t, std::size_t>> left;
    const std::vector<Comment> comments = directiveComments(text, html);
    if (comments.empty())
        return left;
    // Each line of the text becomes a line holding only what its comments say, which
    // the directives of every other syntax then read as they read any line.
    std::vector<std::size_t> lineStarts{0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n')
            lineStarts.push_back(i + 1);
    }
    std::string said;
    std::size_t comment = 0;
    for (std::size_t line = 0; line < lineStarts.size(); ++line) {
        const std::size_t begin = lineStarts[line];
        const std::size_t end = line + 1 < lineStarts.size() ? lineStarts[line + 1] : text.size();
        while (comment < comments.size() && comments[comment].end <= begin)
            ++comment;
        for (std::size_t c = comment; c < comments.size() && comments[c].begin < end; ++c) {
            const std::size_t from = std::max(begin, comments[c].begin);
            const std::size_t to = std::min(end, comments[c].end);
            std::string part(text.substr(from, to - from));
            std::replace(part.begin(), part.end(), '\n', ' ');
            said += ' ' + part;
        }
        said += '\n';
    }
    Directives directives;
    directives.reset();
    std::size_t line = 0;
    const auto *data = reinterpret_cast<const unsigned char *>(said.data());
    directives.split(data, said.size(), [&](const unsigned char *from, const unsigned char *to, bool converts) {
        const std::size_t lines = std::size_t(std::count(from, to, '\n'));
        if (!converts && lines > 0) {
            const std::size_t begin = lineStarts[line];
            const std::size_t last = line + lines;
            const std::size_t end = last < lineStarts.size() ? lineStarts[last] : text.size();
            left.emplace_back(begin, end);
        }
        line += lines;
    });
    return left;
}

} // namespace morvik::converter
