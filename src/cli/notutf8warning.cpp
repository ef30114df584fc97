#include "notutf8warning.h"

namespace morvik::cli {

std::optional<std::string> notUtf8Warning(const TextStream &text, const std::string &name)
{
    if (!text.lookedNotUtf8())
        return std::nullopt;
    std::string hint;
    if (const auto suggestion = text.suggestedEncoding())
        hint = " (it looks like " + *suggestion + ": --encoding=" + *suggestion + ")";
    else if (TextStream::canDetect())
        hint = " (its encoding was not recognised)";
    return "warning: " + name + " does not look like UTF-8, and what is not UTF-8 in it passes through "
           "unchanged; if it is in another encoding, name it with --encoding=" + hint;
}

} // namespace morvik::cli
