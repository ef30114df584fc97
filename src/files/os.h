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
// True for the error a write to a pipe whose reader has gone away gives.
bool isBrokenPipe(int error);

// Makes a write to a closed pipe fail with an error instead of ending the process.
void ignoreBrokenPipeSignal();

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
};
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
// Flushes a directory's entries (the renames in it) to the disk itself.
int flushDirectory(const std::string &path);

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
