#include "walk.h"

#include "platform.h"

#include <algorithm>
#include <vector>

namespace morvik::cli {

void walkTree(const std::string &directory, const std::function<void(const std::string &path)> &onFile,
              const std::function<void(const std::string &path, int error)> &onError)
{
    std::vector<std::string> names;
    if (const int error = platform::listDirectory(directory, names)) {
        onError(directory, error);
        return;
    }
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        const std::string path = platform::joinPath(directory, name);
        platform::FileStatus status;
        if (const int error = platform::status(path, false, status)) {
            onError(path, error);
        } else if (status.type == platform::FileType::Directory) {
            if (name[0] != '.')
                walkTree(path, onFile, onError);
        } else if (status.type == platform::FileType::File) {
            onFile(path);
        }
    }
}

} // namespace morvik::cli
