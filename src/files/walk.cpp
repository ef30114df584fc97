#include "walk.h"

#include "os.h"

#include <algorithm>
#include <vector>

namespace morvik::files {
namespace {

void walkBelow(const std::string &directory, const std::string &relative, const WalkFilter &filter,
               const std::function<void(const std::string &path)> &onFile,
               const std::function<void(const std::string &path, Skip reason)> &onSkip,
               const std::function<void(const std::string &path, int error)> &onError)
{
    std::vector<std::string> names;
    if (const int error = os::listDirectory(directory, names)) {
        onError(directory, error);
        return;
    }
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        const std::string path = os::joinPath(directory, name);
        const std::string below = relative.empty() ? name : relative + "/" + name;
        os::FileStatus status;
        if (const int error = os::status(path, false, status)) {
            onError(path, error);
            continue;
        }
        const bool isDirectory = status.type == os::FileType::Directory;
        // A repository's own files are never text to convert, --hidden or not.
        if (isDirectory && name == ".git")
            continue;
        if (const Skip skip = filter(below, name, isDirectory); skip != Skip::None)
            onSkip(path, skip);
        else if (isDirectory)
            walkBelow(path, below, filter, onFile, onSkip, onError);
        else if (status.type == os::FileType::File)
            onFile(path);
        else
            onSkip(path, status.type == os::FileType::Link ? Skip::Link : Skip::Special);
    }
}

} // namespace

void walkTree(const std::string &directory, const WalkFilter &filter,
              const std::function<void(const std::string &path)> &onFile,
              const std::function<void(const std::string &path, Skip reason)> &onSkip,
              const std::function<void(const std::string &path, int error)> &onError)
{
    walkBelow(directory, std::string(), filter, onFile, onSkip, onError);
}

} // namespace morvik::files
