#pragma once

#include "messages.h"
#include "shownname.h"

#include <cstdio>
#include <string>

namespace morvik::cli {

inline constexpr const char *program = "morvik-convert";

// A file's name as messages show it.
inline std::string quoted(const std::string &file)
{
    return quotedName(file);
}

// One line on standard error, after the program's name.
inline void complain(const std::string &message)
{
    std::fprintf(stderr, "%s: %s\n", program, message.c_str());
}

} // namespace morvik::cli
