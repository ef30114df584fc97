#include "replacefile.h"

#include "os.h"

#include <vector>

namespace morvik::files {

ReplacingFile::~ReplacingFile()
{
    abandon();
}

int ReplacingFile::open(const std::string &target)
{
    abandon();
    m_failedStep = Step::Target;
    os::FileStatus status;
    if (os::status(target, true, status) == 0) {
        if (status.type != os::FileType::File)
            return notRegularFile;
        // Only a link in the target's own name must be resolved: one among the folders
        // leads to the same folder either way.
        os::FileStatus own;
        if (os::status(target, false, own) == 0 && own.type == os::FileType::File)
            m_target = target;
        else if (const int error = os::resolveLinks(target, m_target))
            return error;
        m_permissions = status.permissions;
        m_owner = status.owner;
        m_group = status.group;
    } else {
        m_target = target;
        m_permissions = os::newFilePermissions();
        m_owner = m_group = -1;
    }
    m_keptOwner = true;
    const int error = os::createTemporaryBeside(m_target, m_temporary, m_handle);
    m_failedStep = error != 0 ? Step::Temporary : Step::Target;
    return error;
}

namespace {

// Gives the new file the old one's owner and group, or as much of them as the user
// may set: a user can give a file a group they belong to, only root another owner.
bool keepOwner(int handle, long owner, long group)
{
    if ((owner < 0 || owner == os::processOwner()) && (group < 0 || group == os::processGroup()))
        return true;
    if (os::setOwner(handle, owner, group) == 0)
        return true;
    os::setOwner(handle, -1, group);
    return false;
}

} // namespace

int ReplacingFile::commit(const std::string &backupSuffix, bool flushDirectory)
{
    // Before the permission bits: a change of owner clears the set-user-id bit.
    m_keptOwner = keepOwner(m_handle, m_owner, m_group);
    int error = os::setPermissions(m_handle, m_permissions);
    if (error == 0)
        error = os::flushToDisk(m_handle);
    const int closeError = os::close(m_handle);
    m_handle = -1;
    if (error == 0)
        error = closeError;
    if (error == 0 && !backupSuffix.empty()) {
        os::FileStatus status;
        if (os::status(m_target, true, status) == 0)
            error = copyFile(m_target, m_target + backupSuffix);
        m_failedStep = error != 0 ? Step::Backup : Step::Target;
    } else {
        m_failedStep = Step::Target;
    }
    if (error == 0)
        error = os::replace(m_temporary, m_target);
    if (error != 0) {
        abandon();
        return error;
    }
    m_temporary.clear();
    // The new file is in place by now: a directory that cannot be flushed is no
    // reason to report the rewrite as failed.
    if (flushDirectory)
        os::flushDirectory(os::directoryOf(m_target));
    return 0;
}

void ReplacingFile::abandon() noexcept
{
    if (m_handle >= 0)
        os::close(m_handle);
    m_handle = -1;
    if (!m_temporary.empty())
        os::remove(m_temporary);
    m_temporary.clear();
}

std::string replaceErrorMessage(int error)
{
    return error == ReplacingFile::notRegularFile ? std::string("not a regular file") : os::errorMessage(error);
}

int copyFile(const std::string &from, const std::string &to)
{
    int input = -1;
    if (const int error = os::openForReading(from, input))
        return error;
    os::FileStatus status;
    ReplacingFile copy;
    int error = os::status(from, true, status);
    if (error == 0)
        error = copy.open(to);
    // A copy of a private file must not become readable by others.
    copy.setPermissions(status.permissions);
    if (error == 0)
        copy.setOwner(status.owner, status.group);
    std::vector<unsigned char> buffer(error == 0 ? 64 * 1024 : 0);
    while (error == 0) {
        const long got = os::read(input, buffer.data(), buffer.size(), error);
        if (got <= 0)
            break;
        error = os::writeAll(copy.handle(), buffer.data(), std::size_t(got));
    }
    os::close(input);
    // Its directory is flushed with the renamed file it is a backup of.
    return error != 0 ? error : copy.commit(std::string(), false);
}

} // namespace morvik::files
