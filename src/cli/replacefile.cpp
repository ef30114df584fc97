#include "replacefile.h"

#include "platform.h"

#include <vector>

namespace morvik::cli {

ReplacingFile::~ReplacingFile()
{
    abandon();
}

int ReplacingFile::open(const std::string &target)
{
    abandon();
    platform::FileStatus status;
    if (platform::status(target, true, status) == 0) {
        if (status.type != platform::FileType::File)
            return notRegularFile;
        if (const int error = platform::resolveLinks(target, m_target))
            return error;
        m_permissions = status.permissions;
    } else {
        m_target = target;
        m_permissions = platform::newFilePermissions();
    }
    return platform::createTemporaryBeside(m_target, m_temporary, m_handle);
}

int ReplacingFile::commit(const std::string &backupSuffix)
{
    int error = platform::setPermissions(m_handle, m_permissions);
    if (error == 0)
        error = platform::flushToDisk(m_handle);
    const int closeError = platform::close(m_handle);
    m_handle = -1;
    if (error == 0)
        error = closeError;
    if (error == 0 && !backupSuffix.empty()) {
        platform::FileStatus status;
        if (platform::status(m_target, true, status) == 0)
            error = copyFile(m_target, m_target + backupSuffix);
    }
    if (error == 0)
        error = platform::replace(m_temporary, m_target);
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
        platform::close(m_handle);
    m_handle = -1;
    if (!m_temporary.empty())
        platform::remove(m_temporary);
    m_temporary.clear();
}

std::string replaceErrorMessage(int error)
{
    return error == ReplacingFile::notRegularFile ? std::string("not a regular file") : platform::errorMessage(error);
}

int copyFile(const std::string &from, const std::string &to)
{
    int input = -1;
    if (const int error = platform::openForReading(from, input))
        return error;
    platform::FileStatus status;
    ReplacingFile copy;
    int error = platform::status(from, true, status);
    if (error == 0)
        error = copy.open(to);
    // A copy of a private file must not become readable by others.
    copy.setPermissions(status.permissions);
    std::vector<unsigned char> buffer(error == 0 ? 64 * 1024 : 0);
    while (error == 0) {
        const long got = platform::read(input, buffer.data(), buffer.size(), error);
        if (got <= 0)
            break;
        error = platform::writeAll(copy.handle(), buffer.data(), std::size_t(got));
    }
    platform::close(input);
    return error != 0 ? error : copy.commit(std::string());
}

} // namespace morvik::cli
