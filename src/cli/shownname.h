#pragma once

#include <string>

// A file's name as text output shows it. Names are bytes, and one with a control
// character would split a check line in two (a newline) or reach the terminal (an
// escape): such a name is shown quoted as a shell reads it back, $'a\nb', as GNU ls
// does. JSON output escapes names its own way and takes them as they are.
namespace morvik::cli {

// Whether name holds a control character (C0, DEL, or C1 in UTF-8).
bool needsQuoting(const std::string &name);

// In check lines, -l, --count and diff headers: the name as it is, or $'...'.
std::string shownName(const std::string &name);

// In messages: 'name', or $'...'.
std::string quotedName(const std::string &name);

} // namespace morvik::cli
