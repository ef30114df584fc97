#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// What --diff prints for one file: a unified diff, as diff -u writes it, with 3 lines
// of context and "--- FILE" / "+++ FILE" without dates. A conversion never adds or
// removes a line break, so line n of the old text is line n of the new one, and the
// lines that differ are the changes.
namespace morvik::cli {

// The size of the unit a line break takes in an encoding (iconv's name): 2 in UTF-16,
// 4 in UTF-32, else 1, so that a byte inside a character (0A in U+FF0A) breaks no line.
std::size_t lineBreakUnit(const std::string &encoding);

// Appends the diff from before to after (nothing when they are the same), each split
// into lines at the line breaks of its unit.
void appendUnifiedDiff(std::string &out, const std::string &name, std::string_view before, std::string_view after,
                       std::size_t beforeUnit = 1, std::size_t afterUnit = 1);

} // namespace morvik::cli
