#pragma once

#include <memory>
#include <string>

// Git's rules for what a work tree ignores (.gitignore files, .git/info/exclude and the
// user's global excludes file), read through libgit2 where the build has it.
namespace morvik::files {

class IgnoreRules
{
public:
    // The rules of the work tree that holds directory, if any. A directory that git
    // itself ignores was named on purpose: inside it no rules apply.
    explicit IgnoreRules(const std::string &directory);
    ~IgnoreRules();
    IgnoreRules(const IgnoreRules &) = delete;
    IgnoreRules &operator=(const IgnoreRules &) = delete;

    // Whether this build can read the rules at all (the Windows build cannot).
    static bool available() noexcept;

    // Whether the rules ignore relative, a path below the directory ('/' between its
    // parts).
    bool ignores(const std::string &relative, bool isDirectory) const;

private:
    struct Repository;
    std::unique_ptr<Repository> m_repository;
    std::string m_prefix; // the directory's path inside the work tree, with a final '/'
};

} // namespace morvik::files
