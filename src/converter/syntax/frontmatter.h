#pragma once

#include <cstddef>
#include <string_view>

// Front matter: YAML between two lines of "---" (the second may be "..."), or TOML
// between two lines of "+++", at the very start of a Markdown file. It is data for the
// site generator, not text, and stays exactly as it is.
namespace morvik::converter {

// Where the front matter that starts at text[start] ends (after its closing line's
// break); start when there is none, or when it is never closed.
std::size_t frontMatterEnd(std::string_view text, std::size_t start) noexcept;

} // namespace morvik::converter
