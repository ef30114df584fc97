#include "syntax/markdownnames.h"

#include <algorithm>

namespace morvik::converter {

bool isMarkdownFileName(std::string_view name) noexcept
{
    const std::size_t dot = name.rfind('.');
    if (dot == name.npos || name.find_first_of("/\\", dot) != name.npos)
        return false;
    std::string_view extension = name.substr(dot + 1);
    static constexpr std::string_view markdown[] = {"md", "markdown", "mdown", "mkd", "mkdn"};
    return std::any_of(std::begin(markdown), std::end(markdown), [extension](std::string_view known) {
        return known.size() == extension.size()
               && std::equal(known.begin(), known.end(), extension.begin(),
                             [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? char(b + 32) : b); });
    });
}

} // namespace morvik::converter
