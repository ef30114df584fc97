#include "walk.h"

#include "os.h"

#include <algorithm>
#include <vector>

namespace morvik::files {

void walkTree(const std::string &directory, const std::function<void(const std::string &path)> &onFile,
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
        os::FileStatus status;
        if (const int error = os::status(path, false, status)) {
            onError(path, error);
        } else if (status.type == os::FileType::Directory) {
            if (name[0] != '.')
                walkTree(path, onFile, onError);
        } else if (status.type == os::FileType::File) {
            onFile(path);
        }
    }
}

} // namespace morvik::files
