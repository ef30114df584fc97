#pragma once

#include "ignorerules.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Which files and directories of a tree a walk takes, and why it leaves out the others.
namespace morvik::files {

enum class Skip { None, Ignored, Hidden, Excluded, Backup };

struct WalkRules {
    bool ignoreFiles = true; // git's ignore rules, inside a work tree
    bool hidden = false;     // directories whose name starts with a dot (the walk never takes .git)
    std::vector<std::string> include; // globs (glob.h); when any, a file must match one
    std::vector<std::string> exclude; // globs; a match leaves a file or directory out
    std::string backupSuffix;         // files whose names end in it are old copies
    // Whether a caller's own rules leave out a file or directory (its path: the walked
    // directory joined with the path below it); none when empty.
    std::function<bool(const std::string &path, bool isDirectory)> excluded;
};

class WalkFilter
{
public:
    // For a walk of directory.
    WalkFilter(const std::string &directory, const WalkRules &rules);

    // Whether the walk takes the entry name at relative (its path below the
    // directory, '/' between the parts).
    Skip operator()(const std::string &relative, const std::string &name, bool isDirectory) const;

private:
    std::string m_directory;
    const WalkRules &m_rules;
    std::optional<IgnoreRules> m_ignore;
};

// The word for a reason in messages: "ignored", "hidden"...
const char *skipName(Skip skip) noexcept;

} // namespace morvik::files
