#pragma once

#include <string>
#include <string_view>

// What --diff prints for one file: a unified diff, as diff -u writes it, with 3 lines
// of context and "--- FILE" / "+++ FILE" without dates. A conversion never adds or
// removes a line break, so line n of the old text is line n of the new one, and the
// lines that differ are the changes.
namespace morvik::cli {

// Appends the diff from before to after (nothing when they are the same).
void appendUnifiedDiff(std::string &out, const std::string &name, std::string_view before, std::string_view after);

} // namespace morvik::cli
