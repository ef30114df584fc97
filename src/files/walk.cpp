#include "walk.h"

#include <algorithm>
#include <vector>

namespace morvik::files {
namespace {

struct Callbacks {
    const WalkFilter &filter;
    const std::function<void(const FoundFile &file)> &onFile;
    const std::function<void(const std::string &path, Skip reason)> &onSkip;
    const std::function<void(const std::string &path, int error)> &onError;
};

void walkBelow(const std::shared_ptr<const os::Directory> &directory, const std::string &relative,
               const Callbacks &call)
{
    std::vector<std::string> names;
    if (const int error = os::listDirectory(*directory, names)) {
        call.onError(directory->path(), error);
        return;
    }
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        const std::string path = os::joinPath(directory->path(), name);
        const std::string below = relative.empty() ? name : relative + "/" + name;
        os::FileStatus status;
        if (const int error = os::statusIn(*directory, name, status)) {
            // Gone since the listing: nothing to do.
            if (!os::isMissing(error))
                call.onError(path, error);
            continue;
        }
        const bool isDirectory = status.type == os::FileType::Directory;
        // A repository's own files are never text to convert, --hidden or not.
        if (isDirectory && name == ".git")
            continue;
        if (const Skip skip = call.filter(below, name, isDirectory); skip != Skip::None) {
            call.onSkip(path, skip);
        } else if (isDirectory) {
            // Opened by name here and never through a link: one put in the folder's
            // place since it was looked at is refused.
            auto child = std::make_shared<os::Directory>();
            if (const int error = child->openIn(*directory, name))
                call.onError(path, error);
            else
                walkBelow(child, below, call);
        } else if (status.type == os::FileType::File) {
            call.onFile(FoundFile{path, directory, name, status});
        } else {
            call.onSkip(path, status.type == os::FileType::Link ? Skip::Link : Skip::Special);
        }
    }
}

} // namespace

void walkTree(const std::string &directory, const WalkFilter &filter,
              const std::function<void(const FoundFile &file)> &onFile,
              const std::function<void(const std::string &path, Skip reason)> &onSkip,
              const std::function<void(const std::string &path, int error)> &onError)
{
    auto top = std::make_shared<os::Directory>();
    if (const int error = top->open(directory)) {
        onError(directory, error);
        return;
    }
    walkBelow(top, std::string(), Callbacks{filter, onFile, onSkip, onError});
}

} // namespace morvik::files
