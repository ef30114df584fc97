#include "options.h"

namespace morvik {

std::string formatMessage(const char *pattern, const std::vector<std::string> &arguments)
{
    std::string out;
    std::size_t next = 0;
    for (const char *p = pattern; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            ++p;
            continue;
        }
        // "%s" or "%N$s".
        std::size_t index = next;
        const char *q = p + 1;
        if (*q >= '1' && *q <= '9') {
            std::size_t number = 0;
            while (*q >= '0' && *q <= '9')
                number = number * 10 + std::size_t(*q++ - '0');
            if (*q != '$') {
                out += *p;
                continue;
            }
            index = number - 1;
            ++q;
        }
        if (*q != 's' || index >= arguments.size()) {
            out += *p;
            continue;
        }
        out += arguments[index];
        next = index + 1;
        p = q;
    }
    return out;
}

} // namespace morvik
