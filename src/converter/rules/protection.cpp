#include "rules/protection.h"

namespace morvik::converter {

namespace {

// "letters, digits" as well as "letters,digits": spaces around a name are no part of it.
std::string trimmed(const std::string &name)
{
    const std::size_t first = name.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return name.substr(first, name.find_last_not_of(" \t") - first + 1);
}

} // namespace

std::optional<unsigned> parseProtection(const std::string &list, std::string &unknown)
{
    unsigned result = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        const std::string name =
            trimmed(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (name == "numbers") {
            result |= ProtectNumbers;
        } else if (name == "urls") {
            result |= ProtectUrls;
        } else {
            unknown = name;
            return std::nullopt;
        }
        if (comma == std::string::npos)
            return result;
        start = comma + 1;
    }
}

} // namespace morvik::converter
