#include "paths.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace morvik::settings {

namespace {

std::string withSlashes(std::string path)
{
#if defined(_WIN32)
    std::replace(path.begin(), path.end(), '\\', '/');
#endif
    return path;
}

// The root part of an absolute path: "/" or "C:/".
std::size_t rootLength(const std::string &path)
{
    if (path.size() >= 3 && path[1] == ':' && path[2] == '/')
        return 3;
    return path.empty() || path[0] != '/' ? 0 : 1;
}

std::string currentDirectory()
{
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    return error ? std::string("/") : withSlashes(current.u8string());
}

} // namespace

std::string absolutePath(const std::string &given)
{
    std::string path = withSlashes(given);
    if (rootLength(path) == 0)
        path = currentDirectory() + "/" + path;
    const std::size_t root = rootLength(path);
    std::vector<std::string> parts;
    for (std::size_t start = root; start <= path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string result = path.substr(0, root);
    for (std::size_t i = 0; i < parts.size(); ++i)
        result += (i ? "/" : "") + parts[i];
    return result;
}

bool isRoot(const std::string &absolute)
{
    return absolute.size() == rootLength(absolute);
}

std::string parentDirectory(const std::string &absolute)
{
    if (isRoot(absolute))
        return absolute;
    const std::size_t slash = absolute.rfind('/');
    return absolute.substr(0, std::max(slash, rootLength(absolute)));
}

std::string pathBelow(const std::string &directory, const std::string &path)
{
    if (isRoot(directory))
        return path.compare(0, directory.size(), directory) == 0 ? path.substr(directory.size()) : std::string();
    if (path.size() <= directory.size() || path.compare(0, directory.size(), directory) != 0
        || path[directory.size()] != '/')
        return std::string();
    return path.substr(directory.size() + 1);
}

std::string joined(const std::string &directory, const std::string &name)
{
    return isRoot(directory) ? directory + name : directory + "/" + name;
}

std::string shownPath(const std::string &absolute)
{
    const std::string below = pathBelow(absolutePath("."), absolute);
    return below.empty() ? absolute : below;
}

} // namespace morvik::settings
