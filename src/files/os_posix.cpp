#include "os.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvik::files::os {

std::string errorMessage(int error)
{
    return std::strerror(error);
}

bool isBrokenPipe(int error)
{
    return error == EPIPE;
}

void ignoreBrokenPipeSignal()
{
    std::signal(SIGPIPE, SIG_IGN);
}

int standardInput()
{
    return STDIN_FILENO;
}

int standardOutput()
{
    return STDOUT_FILENO;
}

int standardError()
{
    return STDERR_FILENO;
}

int closeStandardOutput()
{
    return ::close(STDOUT_FILENO) == 0 || errno == EBADF || errno == EINTR ? 0 : errno;
}

int openForReading(const std::string &path, int &handle)
{
    handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return handle < 0 ? errno : 0;
}

long read(int handle, unsigned char *buffer, std::size_t size, int &error)
{
    for (;;) {
        const ssize_t got = ::read(handle, buffer, size);
        if (got >= 0)
            return long(got);
        if (errno != EINTR) {
            error = errno;
            return -1;
        }
    }
}

int writeAll(int handle, const unsigned char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(handle, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += written;
        size -= std::size_t(written);
    }
    return 0;
}

int flushToDisk(int handle)
{
    return ::fsync(handle) == 0 ? 0 : errno;
}

int close(int handle)
{
    // After EINTR the descriptor is gone on Linux; retrying could close another one.
    return ::close(handle) == 0 || errno == EINTR ? 0 : errno;
}

int status(const std::string &path, bool followLinks, FileStatus &result)
{
    struct stat st;
    if ((followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0)
        return errno;
    result.type = S_ISREG(st.st_mode)   ? FileType::File
                  : S_ISDIR(st.st_mode) ? FileType::Directory
                  : S_ISLNK(st.st_mode) ? FileType::Link
                                        : FileType::Other;
    result.permissions = unsigned(st.st_mode & 07777);
    return 0;
}

int resolveLinks(const std::string &path, std::string &resolved)
{
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real)
        return errno;
    resolved = real.get();
    return 0;
}

int listDirectory(const std::string &path, std::vector<std::string> &names)
{
    struct Closer {
        void operator()(DIR *dir) const noexcept { ::closedir(dir); }
    };
    const std::unique_ptr<DIR, Closer> dir(::opendir(path.c_str()));
    if (!dir)
        return errno;
    names.clear();
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(dir.get());
        if (!entry)
            return errno;
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
}

std::string joinPath(const std::string &directory, const std::string &name)
{
    if (!directory.empty() && directory.back() == '/')
        return directory + name;
    return directory + '/' + name;
}

int createTemporaryBeside(const std::string &target, std::string &path, int &handle)
{
    const std::size_t slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    // Cut a long name, so that the temporary one stays within the name length limit.
    const std::string base = (slash == std::string::npos ? target : target.substr(slash + 1)).substr(0, 200);
    // A dot keeps it out of walks and listings while it exists.
    std::string name = directory + "." + base + ".morvik-XXXXXX";
    handle = ::mkostemp(name.data(), O_CLOEXEC);
    if (handle < 0)
        return errno;
    path = name;
    return 0;
}

unsigned newFilePermissions()
{
    // The umask can only be read by setting it; nothing else runs meanwhile.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666u & ~unsigned(mask);
}

int setPermissions(int handle, unsigned permissions)
{
    return ::fchmod(handle, mode_t(permissions)) == 0 ? 0 : errno;
}

int replace(const std::string &from, const std::string &to)
{
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int remove(const std::string &path)
{
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

} // namespace morvik::files::os
