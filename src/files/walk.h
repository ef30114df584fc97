#pragma once

#include "os.h"
#include "walkfilter.h"

#include <functional>
#include <memory>
#include <string>

// The files of a directory tree: in sorted order, never following a symbolic link, so
// that nothing outside the tree is ever reached through one, and never into .git.
// Each directory is opened by name in the one above it, and each file is handed on
// with its directory held open, so that a folder or file swapped for a link while the
// walk runs leads nowhere else.
namespace morvik::files {

struct FoundFile {
    std::string path; // the directory walked, joined with the names below it
    std::shared_ptr<const os::Directory> directory;
    std::string name; // in directory
    os::FileStatus status; // as the walk found it
};

// Calls onFile for each regular file below directory that filter takes, and onError
// for what cannot be listed or looked at (the walk goes on with the rest). What filter
// leaves out is passed to onSkip with its reason (a directory once, not its files), and
// so are the symbolic links, pipes, sockets and devices it takes.
void walkTree(const std::string &directory, const WalkFilter &filter,
              const std::function<void(const FoundFile &file)> &onFile,
              const std::function<void(const std::string &path, Skip reason)> &onSkip,
              const std::function<void(const std::string &path, int error)> &onError);

// Binary files are left out of walks: a NUL byte in the first 8 KiB marks one.
constexpr std::size_t binaryProbeSize = 8 * 1024;

} // namespace morvik::files
