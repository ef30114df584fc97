#include "replacefile.h"

#include <vector>

namespace morvik::files {

ReplacingFile::~ReplacingFile()
{
    abandon();
}

int ReplacingFile::fail(Step step, int error) noexcept
{
    m_failedStep = step;
    abandon();
    return error;
}

int locateFile(const std::string &path, std::shared_ptr<const os::Directory> &directory, std::string &name)
{
    // Only a link in the file's own name must be resolved: one among the folders leads
    // to the same folder either way.
    std::string target = path;
    os::FileStatus own;
    if (os::status(path, false, own) == 0 && own.type == os::FileType::Link) {
        os::FileStatus followed;
        if (const int error = os::status(path, true, followed))
            return os::isMissing(error) ? ReplacingFile::danglingLink : error;
        if (const int error = os::resolveLinks(path, target))
            return error;
    }
    auto opened = std::make_shared<os::Directory>();
    if (const int error = opened->open(os::directoryOf(target)))
        return error;
    name = os::baseNameOf(target);
    directory = std::move(opened);
    return 0;
}

int ReplacingFile::open(const std::string &target)
{
    abandon();
    std::shared_ptr<const os::Directory> directory;
    std::string name;
    if (const int error = locateFile(target, directory, name))
        return fail(Step::Open, error);
    return openIn(std::move(directory), name);
}

int ReplacingFile::openIn(std::shared_ptr<const os::Directory> directory, const std::string &name)
{
    abandon();
    m_directory = std::move(directory);
    m_name = name;
    m_target = os::joinPath(m_directory->path(), name);
    m_original.reset();
    m_expected.reset();
    m_failedStep = Step::None;
    m_failedAttribute.clear();
    m_leftTemporary.clear();
    m_removeError = 0;
    m_keptOwner = true;
    os::FileStatus status;
    if (const int error = os::statusIn(*m_directory, name, status); error == 0) {
        if (status.type == os::FileType::Link)
            return fail(Step::Open, notRegularFile);
        if (status.type != os::FileType::File)
            return fail(Step::Open, notRegularFile);
        if (!m_replaceReadOnly && !os::mayWrite(*m_directory, name))
            return fail(Step::Open, readOnly);
        m_original = status;
        m_expected = status;
        m_permissions = status.permissions;
        m_owner = status.owner;
        m_group = status.group;
    } else if (os::isMissing(error)) {
        m_permissions = os::newFilePermissions();
        m_owner = m_group = -1;
    } else {
        return fail(Step::Open, error);
    }
    // A temporary file there could be neither renamed nor removed.
    if (os::isLocked(*m_directory))
        return fail(Step::Open, lockedDirectory);
    if (const int error = os::createTemporaryIn(*m_directory, name, m_temporary, m_handle))
        return fail(Step::Create, error);
    return 0;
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

// The file being replaced, opened by its name and checked to be the one that was read.
int ReplacingFile::openOriginal(int &handle)
{
    handle = -1;
    if (!m_original)
        return 0;
    if (const int error = os::openForReadingIn(*m_directory, m_name, handle))
        return os::isMissing(error) || os::isLinkRefused(error) || error == os::notRegularFileError ? changed : error;
    os::FileStatus now;
    const int error = os::fileStatus(handle, now);
    if (error != 0 || !os::unchanged(now, *m_expected)) {
        os::close(handle);
        handle = -1;
        return error != 0 ? error : changed;
    }
    return 0;
}

// Owner, permission bits, then the access control list and attributes (which set
// the group bits again) of the original, then the content to disk.
int ReplacingFile::finishNewFile(int handle, int original, bool &keptOwner)
{
    // Before the permission bits: a change of owner clears the set-user-id bit.
    keptOwner = keepOwner(handle, m_owner, m_group);
    if (const int error = os::setPermissions(handle, m_permissions)) {
        m_failedStep = Step::Attributes;
        return error;
    }
    if (original >= 0) {
        if (const int error = os::copyExtendedAttributes(original, handle, m_failedAttribute)) {
            m_failedStep = Step::Attributes;
            return error;
        }
    }
    if (const int error = os::flushToDisk(handle)) {
        m_failedStep = Step::Flush;
        return error;
    }
    return 0;
}

// Whether the name still leads to the file that was read, unchanged (or still to
// nothing, when there was none).
int ReplacingFile::stillAsRead()
{
    os::FileStatus now;
    const int error = os::statusIn(*m_directory, m_name, now);
    if (!m_expected)
        return os::isMissing(error) ? 0 : changed;
    if (os::isMissing(error))
        return changed;
    if (error != 0)
        return error;
    return os::unchanged(now, *m_expected) ? 0 : changed;
}

// A copy of the original as a new file, never written through a link or into a file
// that is there: it is renamed over the backup's name by the caller.
int ReplacingFile::makeBackup(int original, const std::string &suffix, std::string &temporary)
{
    int handle = -1;
    if (const int error = os::createTemporaryIn(*m_directory, m_name + suffix, temporary, handle))
        return error;
    int error = os::rewind(original);
    std::vector<unsigned char> buffer(error == 0 ? 64 * 1024 : 0);
    while (error == 0) {
        const long got = os::read(original, buffer.data(), buffer.size(), error);
        if (got <= 0)
            break;
        error = os::writeAll(handle, buffer.data(), std::size_t(got));
    }
    bool keptOwner = true;
    if (error == 0)
        error = finishNewFile(handle, original, keptOwner);
    const int closeError = os::close(handle);
    if (error == 0)
        error = closeError;
    if (error != 0) {
        os::removeIn(*m_directory, temporary);
        temporary.clear();
    }
    return error;
}

int ReplacingFile::commit(const std::string &backupSuffix, bool flushDirectory)
{
    int original = -1;
    if (const int error = openOriginal(original))
        return fail(Step::Check, error);
    int error = finishNewFile(m_handle, original, m_keptOwner);
    if (error == 0)
        error = os::fileStatus(m_handle, m_replacement);
    const int closeError = os::close(m_handle);
    m_handle = -1;
    if (error == 0)
        error = closeError;
    if (error != 0) {
        if (original >= 0)
            os::close(original);
        return fail(m_failedStep == Step::None ? Step::Flush : m_failedStep, error);
    }
    std::string backup;
    if (original >= 0 && !backupSuffix.empty()) {
        const Step step = m_failedStep;
        error = makeBackup(original, backupSuffix, backup);
        if (error != 0 && m_failedStep == step)
            m_failedStep = Step::Backup;
    }
    if (original >= 0)
        os::close(original);
    if (error != 0)
        return fail(m_failedStep, error);
    // The last look before the renames: a writer after it is out of reach.
    error = stillAsRead();
    if (error == 0 && !backup.empty()) {
        error = os::replaceIn(*m_directory, backup, m_name + backupSuffix);
        if (error != 0)
            m_failedStep = Step::Backup;
    } else if (error != 0) {
        m_failedStep = Step::Check;
    }
    if (error != 0) {
        if (!backup.empty())
            os::removeIn(*m_directory, backup);
        return fail(m_failedStep, error);
    }
    if (const int renameError = os::replaceIn(*m_directory, m_temporary, m_name))
        return fail(Step::Rename, renameError);
    m_temporary.clear();
    // The new file is in place by now: a directory that cannot be flushed is no
    // reason to report the rewrite as failed.
    if (flushDirectory)
        os::flushDirectory(*m_directory);
    return 0;
}

void ReplacingFile::abandon() noexcept
{
    if (m_handle >= 0)
        os::close(m_handle);
    m_handle = -1;
    if (!m_temporary.empty() && m_directory) {
        if (const int error = os::removeIn(*m_directory, m_temporary); error != 0 && !os::isMissing(error)) {
            m_leftTemporary = os::joinPath(m_directory->path(), m_temporary);
            m_removeError = error;
        }
    }
    m_temporary.clear();
}

std::string replaceErrorMessage(int error)
{
    switch (error) {
    case ReplacingFile::notRegularFile:
        return "not a regular file";
    case ReplacingFile::changed:
        return "it changed while it was being rewritten";
    case ReplacingFile::danglingLink:
        return "a symbolic link to a missing file";
    case ReplacingFile::readOnly:
        return "the file is read-only";
    case ReplacingFile::lockedDirectory:
        return "its directory is append-only or immutable";
    default:
        return os::errorMessage(error);
    }
}

} // namespace morvik::files
