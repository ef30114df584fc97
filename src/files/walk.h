#pragma once

#include "walkfilter.h"

#include <functional>
#include <string>

// The files of a directory tree, as grep -r finds them: in sorted order, leaving out
// directories whose name starts with a dot, and never following a symbolic link, so
// that nothing outside the tree is ever reached through one.
namespace morvik::files {

// Calls onFile for each regular file below directory, and onError for a directory
// that cannot be listed (the walk goes on with the rest).
void walkTree(const std::string &directory, const std::function<void(const std::string &path)> &onFile,
              const std::function<void(const std::string &path, int error)> &onError);

// The same with rules instead of the fixed one for dot-directories: what filter leaves
// out is passed to onSkip with its reason (a directory once, not its files).
void walkTree(const std::string &directory, const WalkFilter &filter,
              const std::function<void(const std::string &path)> &onFile,
              const std::function<void(const std::string &path, Skip reason)> &onSkip,
              const std::function<void(const std::string &path, int error)> &onError);

// Binary files are left out of walks: a NUL byte in the first 8 KiB marks one.
constexpr std::size_t binaryProbeSize = 8 * 1024;

} // namespace morvik::files
