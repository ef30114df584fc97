#include "rules/protection.h"

namespace morvik::converter {

std::optional<unsigned> parseProtection(const std::string &list, std::string &unknown)
{
    unsigned result = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        const std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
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
