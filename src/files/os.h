#pragma once

#include <cstddef>
#include <string>
#include <thread>
#include <vector>

// Every call morvik-convert makes to the operating system, so that the rest of the
// filter is the same on every platform. Paths are UTF-8 (bytes as given on POSIX).
// Functions that can fail return 0 on success or an error code, which
// errorMessage() turns into text; a handle is a small integer, -1 when there is none.
namespace morvik::files::os {

// Text of an error code, as the system words it.
std::string errorMessage(int error);
// True for the error of a name that leads to nothing.
bool isMissing(int error);
// True for the error of an open that met a symbolic link where it follows none.
bool isLinkRefused(int error);
// True for the error a write to a pipe whose reader has gone away gives.
bool isBrokenPipe(int error);

// Makes a write to a closed pipe fail with an error instead of ending the process.
void ignoreBrokenPipeSignal();
// Lets the process hold as many open files as the system allows it, not the lower
// default: a walk keeps its directories open.
void raiseOpenFileLimit();

// Opens the null device on each of the standard handles that is closed, so that no
// file the run opens takes its number: a message to standard error would land in it.
// Reads from such a standard input and writes to such an output still fail.
void openClosedStandardHandles();

int standardInput();
int standardOutput();
int standardError();
// Closes standard output, for the failures some file systems report only then; a
// standard output that was never open is no failure.
int closeStandardOutput();

// Opens an existing file for reading.
int openForReading(const std::string &path, int &handle);
// Reads up to size bytes: the count, 0 at the end, or -1 with error set.
long read(int handle, unsigned char *buffer, std::size_t size, int &error);
// Writes all of data, retrying after short writes and interruptions.
int writeAll(int handle, const unsigned char *data, std::size_t size);
// Flushes what was written to the disk itself.
int flushToDisk(int handle);
int close(int handle);

enum class FileType { File, Directory, Link, Other };
struct FileStatus {
    FileType type = FileType::Other;
    unsigned permissions = 0; // the permission bits (07777 on POSIX)
    long owner = -1;          // user and group ids; -1 where the system has none
    long group = -1;
    // Which file it is, and what tells that it was written to.
    unsigned long long device = 0;
    unsigned long long inode = 0;
    unsigned long long size = 0;
    long long modified = 0; // nanoseconds since 1970 (or the system's own epoch)
    unsigned long links = 1;
};
// The same file, whatever its name.
inline bool sameFile(const FileStatus &a, const FileStatus &b) noexcept
{
    return a.device == b.device && a.inode == b.inode;
}
// The same file, not written to in between (as far as its size and time tell).
inline bool unchanged(const FileStatus &a, const FileStatus &b) noexcept
{
    return sameFile(a, b) && a.type == b.type && a.size == b.size && a.modified == b.modified;
}
// The status of path; a symbolic link is followed unless followLinks is false.
int status(const std::string &path, bool followLinks, FileStatus &result);
// The path with every symbolic link resolved, so that a rewrite replaces the target.
int resolveLinks(const std::string &path, std::string &resolved);
// The names in a directory, without "." and "..", in no particular order.
int listDirectory(const std::string &path, std::vector<std::string> &names);
// Joins a directory and a name in it.
std::string joinPath(const std::string &directory, const std::string &name);

// Creates a new, empty file with a name of its own in the directory of target,
// open for writing and readable by its owner only.
int createTemporaryBeside(const std::string &target, std::string &path, int &handle);
// The permission bits a new file gets (0666 less the umask on POSIX).
unsigned newFilePermissions();
// Sets the permission bits of an open file (after the umask, unlike creation).
int setPermissions(int handle, unsigned permissions);
// Gives an open file this owner and group; -1 leaves one as it is. Fails where the
// user may not (another owner, a group the user is not in).
int setOwner(int handle, long owner, long group);
// The user and group a new file of this process gets.
long processOwner();
long processGroup();
// Renames from to to in one step, replacing to when it exists.
int replace(const std::string &from, const std::string &to);
int remove(const std::string &path);
// The directory a path is in ("." for a bare name).
std::string directoryOf(const std::string &path);
// The last name of a path.
std::string baseNameOf(const std::string &path);
// Flushes a directory's entries (the renames in it) to the disk itself.
int flushDirectory(const std::string &path);

// A directory held open: names are looked up in it, never again through its path, so
// that a folder renamed or swapped for a symbolic link meanwhile leads nowhere else.
// (On Windows, which has no such calls here, it is its path.)
class Directory
{
public:
    Directory() = default;
    Directory(const Directory &) = delete;
    Directory &operator=(const Directory &) = delete;
    ~Directory();

    // The directory at path, through whatever links the user's path holds.
    int open(const std::string &path);
    // The directory name in parent, never through a symbolic link.
    int openIn(const Directory &parent, const std::string &name);
    // For messages.
    const std::string &path() const noexcept { return m_path; }
    int handle() const noexcept { return m_handle; }

private:
    int m_handle = -1;
    std::string m_path;
};

// The status of name in directory; a symbolic link is never followed.
int statusIn(const Directory &directory, const std::string &name, FileStatus &result);
// The status of an open file.
int fileStatus(int handle, FileStatus &result);
// Opens the regular file name in directory for reading; a symbolic link, a pipe or a
// device in its place gives an error (notRegularFileError for the last two).
int openForReadingIn(const Directory &directory, const std::string &name, int &handle);
inline constexpr int notRegularFileError = -1;
// Goes back to the start of an open file.
int rewind(int handle);
int listDirectory(const Directory &directory, std::vector<std::string> &names);
// Creates a new file in directory named after base, as createTemporaryBeside does;
// name is its name in directory.
int createTemporaryIn(const Directory &directory, const std::string &base, std::string &name, int &handle);
// Whether name is one createTemporary*() makes.
bool isTemporaryName(const std::string &name);
// Renames from to to within directory in one step, replacing to when it exists (a
// symbolic link there is replaced, never followed).
int replaceIn(const Directory &directory, const std::string &from, const std::string &to);
int removeIn(const Directory &directory, const std::string &name);
int flushDirectory(const Directory &directory);
// Whether the user may write to name in directory (root only to a file with a write
// bit); a file marked read-only is one the user must ask to replace.
bool mayWrite(const Directory &directory, const std::string &name);
// Whether names in directory can be created but not renamed or removed (Linux's
// append-only and immutable flags).
bool isLocked(const Directory &directory);
// Copies the access control list and the user.* and security.* attributes of one open
// file to another; on failure, attribute names what could not be copied.
int copyExtendedAttributes(int from, int to, std::string &attribute);

// The number of processors this process may run on (at least 1).
unsigned processorCount();

// SIGINT, SIGTERM and SIGHUP (Ctrl-C, Ctrl-Break and closing the console on Windows)
// stop the run instead of ending the process: afterwards stopSignal() gives the
// signal's number, and reads and writes that a signal interrupts fail with an error.
void catchStopSignals();
int stopSignal() noexcept;
// Keeps the stop signals from the calling thread, so that they interrupt the main
// thread's reads and writes (start every other thread with this).
void blockStopSignals();
// Interrupts what a thread started with blockStopSignals() waits for (a read, the
// open of a pipe with no writer), as a stop signal interrupts the main thread's; calls
// it makes after that still wait. Does nothing where the system cannot.
void interruptThread(std::thread &thread);
// "SIGTERM" and so on.
std::string signalName(int signal);

} // namespace morvik::files::os
