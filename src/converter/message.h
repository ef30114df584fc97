#pragma once

#include <string>
#include <utility>
#include <vector>

namespace morvik {

// Fills a message pattern: "%s" takes the next argument, "%2$s" the second (as a
// translation that changes their order writes them); "%%" is '%'. Anything else is
// copied as it stands.
std::string formatMessage(const char *pattern, const std::vector<std::string> &arguments);

// A sentence for people, kept as the English pattern it is made from and what goes
// into it, so that a front end with translations can show it in its user's language.
// The pattern is a string literal: a catalog looks it up as it stands.
struct Message {
    Message(const char *pattern, std::vector<std::string> arguments = {})
        : pattern(pattern)
        , arguments(std::move(arguments))
    {
    }

    // In English.
    std::string text() const { return formatMessage(pattern, arguments); }
    bool operator==(const Message &other) const { return text() == other.text(); }

    const char *pattern;
    std::vector<std::string> arguments;
};

} // namespace morvik
