#include "os.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string_view>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// Paths are UTF-8 in the rest of the program (the embedded manifest makes UTF-8 the
// code page of the arguments), and reach the system as UTF-16 through the wide calls.
// A handle is the Windows HANDLE itself: the system keeps handle values within 32
// bits, so that they pass through an int unchanged. Error codes are GetLastError()'s.

namespace morvik::files::os {

namespace {

std::wstring wide(const std::string &utf8)
{
    if (utf8.empty())
        return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(std::size_t(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

std::string utf8(const wchar_t *text, std::size_t size)
{
    if (size == 0)
        return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, int(size), nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, int(size), out.data(), n, nullptr, nullptr);
    return out;
}

std::string utf8(const std::wstring &text)
{
    return utf8(text.data(), text.size());
}

HANDLE toHandle(int handle)
{
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(handle));
}

int fromHandle(HANDLE handle)
{
    return handle == nullptr ? -1 : static_cast<int>(reinterpret_cast<std::intptr_t>(handle));
}

int lastError()
{
    return int(::GetLastError());
}

// Converted text goes to a console as UTF-8 bytes, so a console shows it in UTF-8
// while the program runs; its own code page comes back at exit.
class ConsoleCodePage
{
public:
    ConsoleCodePage()
        : m_saved(::GetConsoleOutputCP())
    {
        if (m_saved != 0 && m_saved != CP_UTF8)
            ::SetConsoleOutputCP(CP_UTF8);
    }
    ~ConsoleCodePage()
    {
        if (m_saved != 0 && m_saved != CP_UTF8)
            ::SetConsoleOutputCP(m_saved);
    }
    ConsoleCodePage(const ConsoleCodePage &) = delete;
    ConsoleCodePage &operator=(const ConsoleCodePage &) = delete;

private:
    UINT m_saved;
};

const ConsoleCodePage consoleCodePage;

// Symbolic links and junctions; other reparse points (files kept in the cloud,
// deduplicated files) are ordinary files to their users.
bool isLink(const std::wstring &name)
{
    WIN32_FIND_DATAW entry;
    const HANDLE find = ::FindFirstFileExW(name.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE)
        return true;
    ::FindClose(find);
    return entry.dwReserved0 == IO_REPARSE_TAG_SYMLINK || entry.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT;
}

// At most this much per ReadFile or WriteFile call, whose sizes are 32-bit.
constexpr std::size_t maxTransfer = std::size_t(1) << 30;

} // namespace

std::string errorMessage(int error)
{
    wchar_t *buffer = nullptr;
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                         | FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, DWORD(error), 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    if (n == 0)
        return "error " + std::to_string(unsigned(error));
    std::wstring text(buffer, n);
    ::LocalFree(buffer);
    // The system's messages end in a full stop and a line break; ours go on.
    while (!text.empty() && std::wstring_view(L"\r\n .\u3002").find(text.back()) != std::wstring_view::npos)
        text.pop_back();
    return utf8(text);
}

bool isMissing(int error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool isLinkRefused(int error)
{
    return error == ERROR_CANT_ACCESS_FILE;
}

bool isBrokenPipe(int error)
{
    // Windows reports a pipe whose reader has gone as being closed; wine, as not
    // connected.
    return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED;
}

void ignoreBrokenPipeSignal()
{
    // There is no such signal: a write to a closed pipe fails with an error.
}

void raiseOpenFileLimit()
{
    // Handles have no such per-process limit.
}

// The console's handles are the system's own; a closed one takes no file's place.
void openClosedStandardHandles()
{
}

int standardInput()
{
    return fromHandle(::GetStdHandle(STD_INPUT_HANDLE));
}

int standardOutput()
{
    return fromHandle(::GetStdHandle(STD_OUTPUT_HANDLE));
}

int standardError()
{
    return fromHandle(::GetStdHandle(STD_ERROR_HANDLE));
}

int closeStandardOutput()
{
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == nullptr || output == INVALID_HANDLE_VALUE)
        return 0;
    ::SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
    return ::CloseHandle(output) ? 0 : lastError();
}

int openForReading(const std::string &path, int &handle)
{
    // Others may go on reading, writing, renaming or deleting it, as on POSIX.
    const HANDLE file = ::CreateFileW(wide(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        handle = -1;
        return lastError();
    }
    handle = fromHandle(file);
    return 0;
}

long read(int handle, unsigned char *buffer, std::size_t size, int &error)
{
    DWORD got = 0;
    if (::ReadFile(toHandle(handle), buffer, DWORD(std::min(size, maxTransfer)), &got, nullptr))
        return long(got);
    const DWORD code = ::GetLastError();
    // The writing end of a pipe was closed: that is the end of the input.
    if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF)
        return 0;
    error = int(code);
    return -1;
}

int writeAll(int handle, const unsigned char *data, std::size_t size)
{
    while (size > 0) {
        DWORD written = 0;
        if (!::WriteFile(toHandle(handle), data, DWORD(std::min(size, maxTransfer)), &written, nullptr))
            return lastError();
        data += written;
        size -= written;
    }
    return 0;
}

int flushToDisk(int handle)
{
    return ::FlushFileBuffers(toHandle(handle)) ? 0 : lastError();
}

int close(int handle)
{
    return ::CloseHandle(toHandle(handle)) ? 0 : lastError();
}

namespace {

long long fromFileTime(const FILETIME &time)
{
    return ((static_cast<long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime) * 100;
}

void fromInformation(const BY_HANDLE_FILE_INFORMATION &info, FileStatus &result)
{
    result.device = info.dwVolumeSerialNumber;
    result.inode = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    result.size = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    result.modified = fromFileTime(info.ftLastWriteTime);
    result.links = info.nNumberOfLinks;
}

// Which file path is, following a link in its own name or not.
void addIdentity(const std::wstring &path, bool followLinks, FileStatus &result)
{
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    const HANDLE file = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      flags, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    BY_HANDLE_FILE_INFORMATION info;
    if (::GetFileInformationByHandle(file, &info))
        fromInformation(info, result);
    ::CloseHandle(file);
}

} // namespace

int status(const std::string &path, bool followLinks, FileStatus &result)
{
    const std::wstring name = wide(path);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data))
        return lastError();
    DWORD attributes = data.dwFileAttributes;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && isLink(name)) {
        if (!followLinks) {
            result.type = FileType::Link;
            result.permissions = 0777;
            return 0;
        }
        // The attributes of what the link leads to.
        const HANDLE target = ::CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (target == INVALID_HANDLE_VALUE)
            return lastError();
        BY_HANDLE_FILE_INFORMATION info;
        const bool ok = ::GetFileInformationByHandle(target, &info);
        const int error = ok ? 0 : lastError();
        ::CloseHandle(target);
        if (!ok)
            return error;
        attributes = info.dwFileAttributes;
    }
    const bool directory = attributes & FILE_ATTRIBUTE_DIRECTORY;
    result.type = directory ? FileType::Directory
                  : attributes & (FILE_ATTRIBUTE_DEVICE) ? FileType::Other
                                                          : FileType::File;
    // Windows has only the read-only attribute; it stands for every write bit.
    result.permissions = (attributes & FILE_ATTRIBUTE_READONLY ? 0444 : 0666) | (directory ? 0111 : 0);
    addIdentity(name, followLinks, result);
    return 0;
}

int resolveLinks(const std::string &path, std::string &resolved)
{
    const HANDLE file = ::CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return lastError();
    std::wstring buffer(MAX_PATH, L'\0');
    DWORD n = ::GetFinalPathNameByHandleW(file, buffer.data(), DWORD(buffer.size()), FILE_NAME_NORMALIZED);
    if (n >= buffer.size()) {
        buffer.resize(n);
        n = ::GetFinalPathNameByHandleW(file, buffer.data(), DWORD(buffer.size()), FILE_NAME_NORMALIZED);
    }
    const int error = n == 0 ? lastError() : 0;
    ::CloseHandle(file);
    if (error)
        return error;
    buffer.resize(n);
    // The answer is in the \\?\ form; give back the ordinary one where that is not
    // too long for the system's calls.
    if (buffer.rfind(L"\\\\?\\UNC\\", 0) == 0 && buffer.size() - 6 < MAX_PATH)
        buffer = L"\\\\" + buffer.substr(8);
    else if (buffer.rfind(L"\\\\?\\", 0) == 0 && buffer.size() - 4 < MAX_PATH)
        buffer = buffer.substr(4);
    resolved = utf8(buffer);
    return 0;
}

int listDirectory(const std::string &path, std::vector<std::string> &names)
{
    WIN32_FIND_DATAW entry;
    const HANDLE find = ::FindFirstFileExW(wide(joinPath(path, "*")).c_str(), FindExInfoBasic, &entry,
                                           FindExSearchNameMatch, nullptr, 0);
    names.clear();
    if (find == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : lastError();
    int error = 0;
    do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(utf8(name));
    } while (::FindNextFileW(find, &entry));
    if (::GetLastError() != ERROR_NO_MORE_FILES)
        error = lastError();
    ::FindClose(find);
    return error;
}

std::string joinPath(const std::string &directory, const std::string &name)
{
    if (directory.empty())
        return name;
    const char last = directory.back();
    if (last == '\\' || last == '/' || last == ':')
        return directory + name;
    // The separator the user wrote, so that "tree/" lists "tree/sub/file" as on
    // POSIX; the system's own otherwise.
    const std::size_t separator = directory.find_last_of("\\/");
    return directory + (separator == std::string::npos ? '\\' : directory[separator]) + name;
}

int createTemporaryBeside(const std::string &target, std::string &path, int &handle)
{
    const std::size_t cut = target.find_last_of("\\/:");
    const std::string directory = cut == std::string::npos ? std::string() : target.substr(0, cut + 1);
    // Cut a long name, so that the temporary one stays within the name length limit.
    const std::string base = (cut == std::string::npos ? target : target.substr(cut + 1)).substr(0, 200);
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", unsigned(random()));
        const std::string name = directory + "." + base + ".morvik-" + suffix;
        // Deleting and renaming stay possible while it is open, as on POSIX.
        const HANDLE file = ::CreateFileW(wide(name).c_str(), GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            path = name;
            handle = fromHandle(file);
            return 0;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS)
            return lastError();
    }
    return ERROR_FILE_EXISTS;
}

unsigned newFilePermissions()
{
    return 0666;
}

int setPermissions(int handle, unsigned permissions)
{
    FILE_BASIC_INFO info;
    if (!::GetFileInformationByHandleEx(toHandle(handle), FileBasicInfo, &info, sizeof info))
        return lastError();
    const DWORD old = info.FileAttributes;
    if (permissions & 0222)
        info.FileAttributes &= ~DWORD(FILE_ATTRIBUTE_READONLY);
    else
        info.FileAttributes = (info.FileAttributes & ~DWORD(FILE_ATTRIBUTE_NORMAL)) | FILE_ATTRIBUTE_READONLY;
    if (info.FileAttributes == 0)
        info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (info.FileAttributes == old)
        return 0;
    return ::SetFileInformationByHandle(toHandle(handle), FileBasicInfo, &info, sizeof info) ? 0 : lastError();
}

int replace(const std::string &from, const std::string &to)
{
    const std::wstring source = wide(from), target = wide(to);
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    if (::MoveFileExW(source.c_str(), target.c_str(), flags))
        return 0;
    const int error = lastError();
    // Windows refuses to replace a read-only file, which POSIX allows: a rewritten
    // read-only file keeps that attribute through the new one.
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (error != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY))
        return error;
    if (!::SetFileAttributesW(target.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY)))
        return error;
    if (::MoveFileExW(source.c_str(), target.c_str(), flags))
        return 0;
    const int retryError = lastError();
    ::SetFileAttributesW(target.c_str(), attributes);
    return retryError;
}

int remove(const std::string &path)
{
    const std::wstring name = wide(path);
    if (::DeleteFileW(name.c_str()))
        return 0;
    const int error = lastError();
    // As on POSIX, a read-only file can be removed (a temporary one may already
    // carry the attributes of the file it was to replace).
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (error != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY))
        return error;
    if (!::SetFileAttributesW(name.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY)))
        return error;
    if (::DeleteFileW(name.c_str()))
        return 0;
    const int retryError = lastError();
    ::SetFileAttributesW(name.c_str(), attributes);
    return retryError;
}

int setOwner(int, long, long)
{
    // A new file belongs to whoever writes it; Windows keeps no POSIX owner to restore.
    return 0;
}

long processOwner()
{
    return -1;
}

long processGroup()
{
    return -1;
}

std::string directoryOf(const std::string &path)
{
    const std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string baseNameOf(const std::string &path)
{
    const std::size_t cut = path.find_last_of("/\\:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

int flushDirectory(const std::string &)
{
    // MoveFileExW with MOVEFILE_WRITE_THROUGH returns once the rename is on the disk.
    return 0;
}


Directory::~Directory() = default;

int Directory::open(const std::string &path)
{
    FileStatus own;
    if (const int error = status(path, true, own))
        return error;
    if (own.type != FileType::Directory)
        return ERROR_DIRECTORY;
    m_path = path;
    m_handle = 0;
    return 0;
}

int Directory::openIn(const Directory &parent, const std::string &name)
{
    const std::string path = joinPath(parent.m_path, name);
    FileStatus own;
    if (const int error = status(path, false, own))
        return error;
    if (own.type != FileType::Directory)
        return own.type == FileType::Link ? ERROR_CANT_ACCESS_FILE : ERROR_DIRECTORY;
    m_path = path;
    m_handle = 0;
    return 0;
}

int statusIn(const Directory &directory, const std::string &name, FileStatus &result)
{
    return status(joinPath(directory.path(), name), false, result);
}

int fileStatus(int handle, FileStatus &result)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(toHandle(handle), &info))
        return lastError();
    fromInformation(info, result);
    const bool directory = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    result.type = directory ? FileType::Directory : FileType::File;
    result.permissions = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY ? 0444 : 0666) | (directory ? 0111 : 0);
    return 0;
}

int openForReadingIn(const Directory &directory, const std::string &name, int &handle)
{
    const std::string path = joinPath(directory.path(), name);
    FileStatus own;
    if (const int error = status(path, false, own))
        return error;
    if (own.type == FileType::Link)
        return ERROR_CANT_ACCESS_FILE;
    if (own.type != FileType::File)
        return notRegularFileError;
    return openForReading(path, handle);
}

int rewind(int handle)
{
    LARGE_INTEGER start;
    start.QuadPart = 0;
    return ::SetFilePointerEx(toHandle(handle), start, nullptr, FILE_BEGIN) ? 0 : lastError();
}

int listDirectory(const Directory &directory, std::vector<std::string> &names)
{
    return listDirectory(directory.path(), names);
}

int createTemporaryIn(const Directory &directory, const std::string &base, std::string &name, int &handle)
{
    std::string path;
    if (const int error = createTemporaryBeside(joinPath(directory.path(), base), path, handle))
        return error;
    name = path.substr(path.find_last_of("\\/:") + 1);
    return 0;
}

bool isTemporaryName(const std::string &name)
{
    const std::size_t mark = name.rfind(".morvik-");
    if (name.empty() || name[0] != '.' || mark == std::string::npos || mark == 0)
        return false;
    const std::size_t length = name.size() - mark - 8;
    return (length == 6 || length == 8)
           && std::all_of(name.begin() + std::ptrdiff_t(mark + 8), name.end(),
                          [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

int replaceIn(const Directory &directory, const std::string &from, const std::string &to)
{
    return replace(joinPath(directory.path(), from), joinPath(directory.path(), to));
}

int removeIn(const Directory &directory, const std::string &name)
{
    return remove(joinPath(directory.path(), name));
}

int flushDirectory(const Directory &)
{
    return 0;
}

bool mayWrite(const Directory &directory, const std::string &name)
{
    FileStatus own;
    return status(joinPath(directory.path(), name), false, own) == 0 && (own.permissions & 0222) != 0;
}

bool isLocked(const Directory &)
{
    return false;
}

int copyExtendedAttributes(int, int, std::string &attribute)
{
    // A new file takes its folder's inherited access rules; there is nothing of the
    // POSIX kind to copy.
    attribute.clear();
    return 0;
}

unsigned processorCount()
{
    const DWORD count = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return count > 0 ? unsigned(count) : std::max(1u, std::thread::hardware_concurrency());
}

namespace {

// The POSIX numbers, so that the exit status is the same on both systems.
constexpr int interruptSignal = 2, hangUpSignal = 1, terminateSignal = 15;
std::atomic<int> caughtSignal{0};

BOOL WINAPI onConsoleEvent(DWORD event)
{
    caughtSignal = event == CTRL_C_EVENT ? interruptSignal : event == CTRL_CLOSE_EVENT ? hangUpSignal : terminateSignal;
    return TRUE;
}

} // namespace

void catchStopSignals()
{
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

int stopSignal() noexcept
{
    return caughtSignal;
}

void blockStopSignals()
{
}

// A console event runs on a thread of its own and interrupts no call.
void interruptThread(std::thread &)
{
}

std::string signalName(int signal)
{
    switch (signal) {
    case interruptSignal:
        return "SIGINT";
    case terminateSignal:
        return "SIGTERM";
    case hangUpSignal:
        return "SIGHUP";
    default:
        return "signal " + std::to_string(signal);
    }
}

} // namespace morvik::files::os
