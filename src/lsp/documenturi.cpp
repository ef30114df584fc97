#include "documenturi.h"

namespace morvik::lsp {
namespace {

int hexValue(char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string pathOfUri(const std::string &uri)
{
    static const std::string scheme = "file://";
    if (uri.compare(0, scheme.size(), scheme) != 0)
        return {};
    // The authority: empty or "localhost" for this machine.
    std::size_t at = uri.find('/', scheme.size());
    if (at == std::string::npos)
        return {};
    const std::string host = uri.substr(scheme.size(), at - scheme.size());
    if (!host.empty() && host != "localhost")
        return {};
    std::string path;
    for (; at < uri.size(); ++at) {
        if (uri[at] == '?' || uri[at] == '#')
            break;
        if (uri[at] != '%') {
            path += uri[at];
            continue;
        }
        const int high = at + 2 < uri.size() ? hexValue(uri[at + 1]) : -1;
        const int low = high >= 0 ? hexValue(uri[at + 2]) : -1;
        if (low < 0 || (high == 0 && low == 0))
            return {};
        path += char(high * 16 + low);
        at += 2;
    }
    return path;
}

} // namespace morvik::lsp
