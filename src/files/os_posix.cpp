#include "os.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvik::files::os {

namespace {

volatile std::sig_atomic_t caughtSignal = 0;

void onStopSignal(int signal)
{
    caughtSignal = signal;
}

const int stopSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Sent to one thread to interrupt its waiting; ignored by default, so one from
// outside changes nothing.
const int wakeSignal = SIGURG;

void onWakeSignal(int)
{
}

// True when a call interrupted by a signal should be given up rather than retried.
bool stopping()
{
    return caughtSignal != 0;
}

} // namespace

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

void openClosedStandardHandles()
{
    for (int handle = STDIN_FILENO; handle <= STDERR_FILENO; ++handle) {
        if (::fcntl(handle, F_GETFD) >= 0 || errno != EBADF)
            continue;
        // Opened the other way round, so that a read or a write still fails as it
        // did on the closed handle; open() takes the lowest free number, this one.
        const int opened = ::open("/dev/null", handle == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (opened >= 0 && opened != handle) {
            ::dup2(opened, handle);
            ::close(opened);
        }
    }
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
        if (errno != EINTR || stopping()) {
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
            if (errno == EINTR && !stopping())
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
    result.owner = long(st.st_uid);
    result.group = long(st.st_gid);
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

int setOwner(int handle, long owner, long group)
{
    return ::fchown(handle, owner < 0 ? uid_t(-1) : uid_t(owner), group < 0 ? gid_t(-1) : gid_t(group)) == 0 ? 0 : errno;
}

long processOwner()
{
    return long(::geteuid());
}

long processGroup()
{
    return long(::getegid());
}

int replace(const std::string &from, const std::string &to)
{
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int remove(const std::string &path)
{
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

std::string directoryOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

int flushDirectory(const std::string &path)
{
    const int handle = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return errno;
    // Some file systems cannot flush a directory, and say so; there is nothing to do then.
    int error = ::fsync(handle) == 0 || errno == EINVAL || errno == EROFS ? 0 : errno;
    ::close(handle);
    return error;
}

unsigned processorCount()
{
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return unsigned(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

void catchStopSignals()
{
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a read that waits on a pipe or a terminal must give up.
    action.sa_flags = 0;
    for (const int signal : stopSignals)
        ::sigaction(signal, &action, nullptr);
    action.sa_handler = onWakeSignal;
    ::sigaction(wakeSignal, &action, nullptr);
}

int stopSignal() noexcept
{
    return caughtSignal;
}

void blockStopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : stopSignals)
        sigaddset(&set, signal);
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void interruptThread(std::thread &thread)
{
    ::pthread_kill(thread.native_handle(), wakeSignal);
}

std::string signalName(int signal)
{
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "signal " + std::to_string(signal);
    }
}

} // namespace morvik::files::os
