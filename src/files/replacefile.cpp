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
    os::FileStatus status;
    if (os::status(target, true, status) == 0) {
        if (status.type != os::FileType::File)
            return notRegularFile;
        if (const int error = os::resolveLinks(target, m_target))
            return error;
        m_permissions = status.permissions;
    } else {
        m_target = target;
        m_permissions = os::newFilePermissions();
    }
    return os::createTemporaryBeside(m_target, m_temporary, m_handle);
}

int ReplacingFile::commit(const std::string &backupSuffix)
{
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
    }
    if (error == 0)
        error = os::replace(m_temporary, m_target);
    if (error != 0) {
        abandon();
        return error;
    }
    m_temporary.clear();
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
    std::vector<unsigned char> buffer(error == 0 ? 64 * 1024 : 0);
    while (error == 0) {
        const long got = os::read(input, buffer.data(), buffer.size(), error);
        if (got <= 0)
            break;
        error = os::writeAll(copy.handle(), buffer.data(), std::size_t(got));
    }
    os::close(input);
    return error != 0 ? error : copy.commit(std::string());
}

} // namespace morvik::files
