#include "os.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#if __has_include(<linux/fs.h>)
#include <linux/fs.h>
#endif
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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

bool isMissing(int error)
{
    return error == ENOENT;
}

bool isLinkRefused(int error)
{
    return error == ELOOP || error == EMLINK;
}

bool isBrokenPipe(int error)
{
    return error == EPIPE;
}

void ignoreBrokenPipeSignal()
{
    std::signal(SIGPIPE, SIG_IGN);
}

void raiseOpenFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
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

namespace {

void fromStat(const struct stat &st, FileStatus &result)
{
    result.type = S_ISREG(st.st_mode)   ? FileType::File
                  : S_ISDIR(st.st_mode) ? FileType::Directory
                  : S_ISLNK(st.st_mode) ? FileType::Link
                                        : FileType::Other;
    result.permissions = unsigned(st.st_mode & 07777);
    result.owner = long(st.st_uid);
    result.group = long(st.st_gid);
    result.device = static_cast<unsigned long long>(st.st_dev);
    result.inode = static_cast<unsigned long long>(st.st_ino);
    result.size = static_cast<unsigned long long>(st.st_size);
    result.modified = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    result.links = static_cast<unsigned long>(st.st_nlink);
}

} // namespace

int status(const std::string &path, bool followLinks, FileStatus &result)
{
    struct stat st;
    if ((followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0)
        return errno;
    fromStat(st, result);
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

std::string baseNameOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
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

Directory::~Directory()
{
    if (m_handle >= 0)
        ::close(m_handle);
}

int Directory::open(const std::string &path)
{
    m_handle = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    m_path = path;
    return m_handle < 0 ? errno : 0;
}

int Directory::openIn(const Directory &parent, const std::string &name)
{
    m_handle = ::openat(parent.m_handle, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    m_path = joinPath(parent.m_path, name);
    return m_handle < 0 ? errno : 0;
}

int statusIn(const Directory &directory, const std::string &name, FileStatus &result)
{
    struct stat st;
    if (::fstatat(directory.handle(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    fromStat(st, result);
    return 0;
}

int fileStatus(int handle, FileStatus &result)
{
    struct stat st;
    if (::fstat(handle, &st) != 0)
        return errno;
    fromStat(st, result);
    return 0;
}

int openForReadingIn(const Directory &directory, const std::string &name, int &handle)
{
    // Without waiting: a pipe put in the file's place would block the open.
    handle = ::openat(directory.handle(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0)
        return errno;
    struct stat st;
    int error = ::fstat(handle, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : notRegularFileError;
    if (error == 0) {
        const int flags = ::fcntl(handle, F_GETFL);
        if (flags < 0 || ::fcntl(handle, F_SETFL, flags & ~O_NONBLOCK) != 0)
            error = errno;
    }
    if (error != 0) {
        ::close(handle);
        handle = -1;
    }
    return error;
}

int rewind(int handle)
{
    return ::lseek(handle, 0, SEEK_SET) == 0 ? 0 : errno;
}

int listDirectory(const Directory &directory, std::vector<std::string> &names)
{
    // The listing gets a descriptor of its own, which closedir() closes.
    const int copy = ::openat(directory.handle(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0)
        return errno;
    DIR *dir = ::fdopendir(copy);
    if (!dir) {
        const int error = errno;
        ::close(copy);
        return error;
    }
    names.clear();
    int error = 0;
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            error = errno;
            break;
        }
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return error;
}

namespace {

const char temporaryMark[] = ".morvik-";
constexpr std::size_t temporarySuffixLength = 6;

} // namespace

int createTemporaryIn(const Directory &directory, const std::string &base, std::string &name, int &handle)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<unsigned long long> counter{0};
    // A dot keeps it out of walks and listings while it exists; a long name is cut,
    // so that the temporary one stays within the name length limit.
    const std::string stem = "." + base.substr(0, 200) + temporaryMark;
    unsigned long long seed = (static_cast<unsigned long long>(::getpid()) << 32)
                              ^ static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count())
                              ^ (++counter * 0x9E3779B97F4A7C15ULL);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string candidate = stem;
        for (std::size_t i = 0; i < temporarySuffixLength; ++i) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            candidate += letters[(seed >> 33) % (sizeof letters - 1)];
        }
        // Created new, never through a link or over a file that is there.
        handle = ::openat(directory.handle(), candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (handle >= 0) {
            name = candidate;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

bool isTemporaryName(const std::string &name)
{
    const std::size_t mark = name.rfind(temporaryMark);
    if (name.empty() || name[0] != '.' || mark == std::string::npos || mark == 0
        || name.size() != mark + sizeof temporaryMark - 1 + temporarySuffixLength)
        return false;
    return std::all_of(name.begin() + std::ptrdiff_t(mark + sizeof temporaryMark - 1), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

int replaceIn(const Directory &directory, const std::string &from, const std::string &to)
{
    return ::renameat(directory.handle(), from.c_str(), directory.handle(), to.c_str()) == 0 ? 0 : errno;
}

int removeIn(const Directory &directory, const std::string &name)
{
    return ::unlinkat(directory.handle(), name.c_str(), 0) == 0 ? 0 : errno;
}

int flushDirectory(const Directory &directory)
{
    return ::fsync(directory.handle()) == 0 || errno == EINVAL || errno == EROFS ? 0 : errno;
}

bool mayWrite(const Directory &directory, const std::string &name)
{
    if (::faccessat(directory.handle(), name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    // Root may write anything; a file without a write bit is still one its owner
    // marked as not to be changed.
    struct stat st;
    return ::geteuid() != 0
           || (::fstatat(directory.handle(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && (st.st_mode & 0222) != 0);
}

bool isLocked(const Directory &directory)
{
#ifdef FS_IOC_GETFLAGS
    int flags = 0;
    return ::ioctl(directory.handle(), FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
#else
    (void)directory;
    return false;
#endif
}

namespace {

// The attributes a rewrite keeps: the ACL (as the system stores it) and the
// attributes of the user and security namespaces; trusted.* belongs to the system.
bool copiedAttribute(const std::string &name)
{
    return name == "system.posix_acl_access" || name.rfind("user.", 0) == 0 || name.rfind("security.", 0) == 0;
}

// Errors that mean the file system keeps no such attributes: nothing to copy.
bool noAttributes(int error)
{
    return error == ENOTSUP || error == ENOSYS;
}

} // namespace

int copyExtendedAttributes(int from, int to, std::string &attribute)
{
    ssize_t size = ::flistxattr(from, nullptr, 0);
    if (size < 0)
        return noAttributes(errno) ? 0 : errno;
    std::vector<char> list(std::size_t(size) + 1);
    size = ::flistxattr(from, list.data(), list.size());
    if (size < 0)
        return noAttributes(errno) ? 0 : errno;
    std::vector<char> value;
    for (std::size_t at = 0; at < std::size_t(size); at += std::strlen(list.data() + at) + 1) {
        const std::string name(list.data() + at);
        if (!copiedAttribute(name))
            continue;
        attribute = name;
        const ssize_t length = ::fgetxattr(from, name.c_str(), nullptr, 0);
        if (length < 0) {
            if (errno == ENODATA)
                continue;
            return errno;
        }
        value.resize(std::size_t(length) + 1);
        const ssize_t got = ::fgetxattr(from, name.c_str(), value.data(), value.size());
        if (got < 0)
            return errno;
        if (::fsetxattr(to, name.c_str(), value.data(), std::size_t(got), 0) != 0) {
            const int error = errno;
            // The new file may have it already, as the system gives it (a security label).
            std::vector<char> present(std::size_t(got) + 1);
            const ssize_t have = ::fgetxattr(to, name.c_str(), present.data(), present.size());
            if (have != got || !std::equal(value.begin(), value.begin() + got, present.begin()))
                return error;
        }
    }
    attribute.clear();
    return 0;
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
