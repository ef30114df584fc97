#pragma once

#include <string>

// A file written beside its target under a name of its own, flushed to disk and then
// renamed over the target in one step: whatever happens meanwhile, the target holds
// either all of its old content or all of its new one.
namespace morvik::files {

class ReplacingFile
{
public:
    ReplacingFile() = default;
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;
    // Removes the temporary file unless commit() succeeded.
    ~ReplacingFile();

    // Starts a file that will replace target (the file a symbolic link points to, when
    // target is one). It takes the target's permission bits, owner and group, or those
    // a new file gets.
    // A target that exists but is no regular file (a device, a pipe, a directory) gives
    // notRegularFile: renaming over it would put a plain file in its place.
    int open(const std::string &target);
    static constexpr int notRegularFile = -1;
    int handle() const noexcept { return m_handle; }
    // Gives the new file these permission bits instead.
    void setPermissions(unsigned permissions) noexcept { m_permissions = permissions; }
    // Gives the new file this owner and group instead (-1: the user's).
    void setOwner(long owner, long group) noexcept
    {
        m_owner = owner;
        m_group = group;
    }
    // The file that will be replaced, every link resolved.
    const std::string &target() const noexcept { return m_target; }

    // Flushes the new content, then keeps a copy of the old one as target + backupSuffix
    // unless the suffix is empty, then puts the new file in the target's place, and
    // flushes the directory so that the rename itself survives a power loss (a caller
    // that renames many files in one directory may do that once, after the last).
    int commit(const std::string &backupSuffix, bool flushDirectory = true);
    // After commit(): false when the old file's owner or group could not be given to
    // the new one (the user may not), which then belongs to the user.
    bool keptOwner() const noexcept { return m_keptOwner; }
    // Closes and removes the temporary file.
    void abandon() noexcept;

    // After open() or commit() failed: which step, so that a message names what could
    // not be made.
    enum class Step { Target, Temporary, Backup };
    Step failedStep() const noexcept { return m_failedStep; }

private:
    std::string m_target;
    std::string m_temporary;
    unsigned m_permissions = 0;
    long m_owner = -1;
    long m_group = -1;
    bool m_keptOwner = true;
    int m_handle = -1;
    Step m_failedStep = Step::Target;
};

// The text of an error from open() or commit().
std::string replaceErrorMessage(int error);

// Copies a whole file and its permission bits, through a ReplacingFile of its own.
int copyFile(const std::string &from, const std::string &to);

} // namespace morvik::files
