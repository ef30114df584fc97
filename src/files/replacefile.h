#pragma once

#include "os.h"

#include <memory>
#include <optional>
#include <string>

// A file written beside its target under a name of its own, flushed to disk and then
// renamed over the target in one step: whatever happens meanwhile, the target holds
// either all of its old content or all of its new one. Every step works on names in
// the target's directory held open, and none follows a symbolic link in a name.
namespace morvik::files {

class ReplacingFile
{
public:
    // The step that failed, for the message.
    enum class Step { None, Open, Create, Attributes, Flush, Check, Backup, Rename };

    ReplacingFile() = default;
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;
    // Removes the temporary file unless commit() succeeded.
    ~ReplacingFile();

    // Starts a file that will replace target (the file a symbolic link points to, when
    // target is one). It takes the target's permission bits, owner, group, access
    // control list and extended attributes, or those a new file gets.
    // A target that exists but is no regular file (a device, a pipe, a directory, a
    // link that loops) gives notRegularFile: renaming over it would put a plain file in
    // its place; a link to nothing gives danglingLink. Unless mayReplaceReadOnly(), a
    // file the user may not write gives readOnly.
    int open(const std::string &target);
    // The same for name in an open directory; name is never followed as a link.
    int openIn(std::shared_ptr<const os::Directory> directory, const std::string &name);
    static constexpr int notRegularFile = -1;
    static constexpr int changed = -2;
    static constexpr int danglingLink = -3;
    static constexpr int readOnly = -4;
    // A directory where files can be created but not renamed or removed.
    static constexpr int lockedDirectory = -5;
    void mayReplaceReadOnly(bool may) noexcept { m_replaceReadOnly = may; }

    // The file as it was read (by default, as open() found it): commit() replaces
    // nothing, and gives changed, when the name then leads to another file or the
    // file was written to since.
    void expect(const os::FileStatus &read) noexcept { m_expected = read; }
    // As open() found the target: nothing when there was none.
    const std::optional<os::FileStatus> &original() const noexcept { return m_original; }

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
    const os::Directory &directory() const noexcept { return *m_directory; }

    // Flushes the new content, then keeps a copy of the old one as target + backupSuffix
    // unless the suffix is empty (a new file, renamed over whatever had that name),
    // checks that the target is still the file that was read, puts the new file in its
    // place, and flushes the directory so that the rename itself survives a power loss
    // (a caller that renames many files in one directory may do that once, after the
    // last).
    int commit(const std::string &backupSuffix, bool flushDirectory = true);
    // After commit(): false when the old file's owner or group could not be given to
    // the new one (the user may not), which then belongs to the user.
    bool keptOwner() const noexcept { return m_keptOwner; }
    // The new file, after commit().
    const os::FileStatus &replacement() const noexcept { return m_replacement; }
    // After a failure: the step, the attribute that could not be copied, and the
    // temporary file when it could not be removed (with the error).
    Step failedStep() const noexcept { return m_failedStep; }
    const std::string &failedAttribute() const noexcept { return m_failedAttribute; }
    const std::string &leftTemporary() const noexcept { return m_leftTemporary; }
    int removeError() const noexcept { return m_removeError; }
    // Closes and removes the temporary file.
    void abandon() noexcept;

private:
    int fail(Step step, int error) noexcept;
    int openOriginal(int &handle);
    int finishNewFile(int handle, int original, bool &keptOwner);
    int stillAsRead();
    int makeBackup(int original, const std::string &suffix, std::string &temporary);

    std::shared_ptr<const os::Directory> m_directory;
    std::string m_name;
    std::string m_target;
    std::string m_temporary;
    std::optional<os::FileStatus> m_original;
    std::optional<os::FileStatus> m_expected;
    os::FileStatus m_replacement;
    unsigned m_permissions = 0;
    long m_owner = -1;
    long m_group = -1;
    bool m_keptOwner = true;
    bool m_replaceReadOnly = false;
    int m_handle = -1;
    Step m_failedStep = Step::None;
    std::string m_failedAttribute;
    std::string m_leftTemporary;
    int m_removeError = 0;
};

// The text of an error from open() or commit().
std::string replaceErrorMessage(int error);

// Where a file named on the command line is: its directory, opened, and its name in
// it, with a symbolic link in its own name resolved (a rewrite replaces the target).
int locateFile(const std::string &path, std::shared_ptr<const os::Directory> &directory, std::string &name);

} // namespace morvik::files
