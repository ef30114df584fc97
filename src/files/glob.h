#pragma once

#include <string_view>

// The patterns of --include and --exclude, matched against a path below the directory
// a walk starts from, with '/' between its parts:
//   *   any run of characters within one part;  ?  one character but '/';
//   [abc], [a-z], [!a-z]  one character of a set, or not of it;
//   **  as a whole part, any number of parts, none included ("**/x", "a/**", "a/**/b").
// A pattern without '/' is matched against the name of the file or directory alone,
// at any depth, as a .gitignore line is. Matching takes time in proportion to the
// pattern's parts times the path's, however many "**" there are.
namespace morvik::files {

bool globMatches(std::string_view pattern, std::string_view path);

} // namespace morvik::files
