#pragma once

#include "messages.h"
#include "shownname.h"

#include <cstdio>
#include <string>

namespace morvik::cli {

inline constexpr const char *program = "morvik-convert";

// A file's name as messages show it, in the quotation marks of the user's language.
inline std::string quoted(const std::string &file)
{
    // A name with control characters is written as the shell would take it back.
    if (needsQuoting(file))
        return quotedName(file);
    // TRANSLATORS: a file's name in a message, as in "cannot read 'notes.txt'"; the
    // quotation marks your language gives file names, the same in every message.
    return formatMessage(translate("'%s'"), {file});
}

// One line on standard error, after the program's name.
inline void complain(const std::string &message)
{
    std::fprintf(stderr, "%s: %s\n", program, message.c_str());
}

} // namespace morvik::cli
