#pragma once

#include <string>

// Paths as text, '/' between their parts (a Windows path's '\' becomes '/'), without
// asking the file system: symbolic links are not resolved, as a user names a file.
namespace morvik::settings {

// path made absolute against the current directory, with "." and ".." parts resolved.
std::string absolutePath(const std::string &path);
// The directory an absolute path is in; the root for the root itself.
std::string parentDirectory(const std::string &absolute);
bool isRoot(const std::string &absolute);
// path below directory, both absolute; empty when path is not below it.
std::string pathBelow(const std::string &directory, const std::string &path);
std::string joined(const std::string &directory, const std::string &name);
// An absolute path as messages show it: below the current directory, relative to it.
std::string shownPath(const std::string &absolute);

} // namespace morvik::settings
