#include "notutf8warning.h"

#include "messages.h"

namespace morvik::cli {

std::optional<std::string> notUtf8Warning(const TextStream &text, const std::string &name)
{
    if (!text.lookedNotUtf8())
        return std::nullopt;
    if (const auto suggestion = text.suggestedEncoding())
        return translate(Message("warning: %s does not look like UTF-8, and what is not UTF-8 in it passes through "
                                 "unchanged; if it is in another encoding, name it with --encoding= (it looks like "
                                 "%s: --encoding=%s)",
                                 {name, *suggestion, *suggestion}));
    if (TextStream::canDetect())
        return translate(Message("warning: %s does not look like UTF-8, and what is not UTF-8 in it passes through "
                                 "unchanged; if it is in another encoding, name it with --encoding= (its encoding "
                                 "was not recognised)",
                                 {name}));
    return translate(Message("warning: %s does not look like UTF-8, and what is not UTF-8 in it passes through "
                             "unchanged; if it is in another encoding, name it with --encoding=",
                             {name}));
}

} // namespace morvik::cli
