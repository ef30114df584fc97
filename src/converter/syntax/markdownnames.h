#pragma once

#include <string_view>

// Which files --syntax=auto reads as Markdown: by the end of their name.
namespace morvik::converter {

// .md, .markdown, .mdown, .mkd and .mkdn, in any case.
bool isMarkdownFileName(std::string_view name) noexcept;

} // namespace morvik::converter
