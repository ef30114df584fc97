#pragma once

#include "syntax/markdownoutline.h"

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

// In Markdown, directives are HTML comments (<!-- morvik-disable-next-line -->): a
// word in prose or in code is no directive. They keep the same lines as anywhere else.
namespace morvik::converter {

// The lines that the directives in text's HTML comments leave alone, as byte ranges
// [begin, end) in order. Only a comment that starts inside html counts.
std::vector<std::pair<std::size_t, std::size_t>> linesLeftByComments(std::string_view text,
                                                                      const std::vector<HtmlRange> &html);

} // namespace morvik::converter
