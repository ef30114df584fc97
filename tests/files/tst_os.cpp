#include "check.h"
#include "os.h"

#include <algorithm>
#include <string>
#include <vector>

// The platform layer on the calls that rewriting a file in place makes, in a folder
// of its own: names in Chinese, bytes that must come back exactly (CR LF, NUL,
// invalid UTF-8), read-only files, and errors worded by the system.

namespace {

namespace platform = morvik::files::os;

const std::string target = "目标文件.txt";
const std::string content("line\r\nnext\n\x00\xFF\xEF\xBC\xA1", 15);

std::string readAll(const std::string &path)
{
    int handle = -1;
    if (!MORVIK_CHECK(platform::openForReading(path, handle) == 0, "open " + path))
        return {};
    std::string out;
    unsigned char buffer[4];
    int error = 0;
    long got = 0;
    // A small buffer, so that several reads and the end of the file are seen.
    while ((got = platform::read(handle, buffer, sizeof buffer, error)) > 0)
        out.append(reinterpret_cast<const char *>(buffer), std::size_t(got));
    MORVIK_CHECK(got == 0 && error == 0, "read " + path + ": " + platform::errorMessage(error));
    MORVIK_CHECK(platform::close(handle) == 0, "close " + path);
    return out;
}

// Writes data into a new temporary file beside target, gives it permissions, and
// renames it over target.
void replaceWith(const std::string &data, unsigned permissions)
{
    std::string temporary;
    int handle = -1;
    if (!MORVIK_CHECK(platform::createTemporaryBeside(target, temporary, handle) == 0, "temporary file"))
        return;
    MORVIK_CHECK(temporary != target && temporary.find("morvik") != std::string::npos, temporary);
    MORVIK_CHECK(platform::writeAll(handle, reinterpret_cast<const unsigned char *>(data.data()), data.size()) == 0,
                 "write " + temporary);
    MORVIK_CHECK(platform::setPermissions(handle, permissions) == 0, "permissions of " + temporary);
    MORVIK_CHECK(platform::flushToDisk(handle) == 0, "flush " + temporary);
    MORVIK_CHECK(platform::close(handle) == 0, "close " + temporary);
    const int error = platform::replace(temporary, target);
    MORVIK_CHECK(error == 0, "replace: " + platform::errorMessage(error));
}

void emptyFolder()
{
    std::vector<std::string> names;
    MORVIK_CHECK(platform::listDirectory(".", names) == 0, "list the folder");
    for (const std::string &name : names)
        MORVIK_CHECK(platform::remove(name) == 0, "remove " + name);
}

void errorsAreWorded()
{
    int handle = -1;
    const int error = platform::openForReading("no such file.txt", handle);
    MORVIK_CHECK(error != 0 && handle == -1, "opening a missing file must fail");
    const std::string message = platform::errorMessage(error);
    MORVIK_CHECK(!message.empty() && message.back() != '\n' && message.back() != '\r', "message: '" + message + "'");
    platform::FileStatus status;
    MORVIK_CHECK(platform::status("no such file.txt", true, status) != 0, "status of a missing file");
}

void rewriteKeepsBytesAndNames()
{
    replaceWith(content, platform::newFilePermissions());
    MORVIK_CHECK(readAll(target) == content, "content: " + morvik::test::hex(readAll(target)));

    platform::FileStatus status;
    MORVIK_CHECK(platform::status(target, false, status) == 0 && status.type == platform::FileType::File, "status");
    MORVIK_CHECK(status.permissions & 0200, "a new file is writable");
    MORVIK_CHECK(platform::status(".", true, status) == 0 && status.type == platform::FileType::Directory,
                 "status of the folder");

    std::vector<std::string> names;
    MORVIK_CHECK(platform::listDirectory(".", names) == 0, "list the folder");
    MORVIK_CHECK(names == std::vector<std::string>{target}, "the folder holds only " + target);

    std::string resolved;
    MORVIK_CHECK(platform::resolveLinks(target, resolved) == 0 && resolved.size() > target.size()
                     && resolved.compare(resolved.size() - target.size(), target.size(), target) == 0,
                 "resolved: " + resolved);
    MORVIK_CHECK(readAll(resolved) == content, "read through the resolved path " + resolved);
}

// POSIX lets a read-only file be replaced and removed; so must every platform.
void readOnlyFiles()
{
    replaceWith("read-only", 0444);
    platform::FileStatus status;
    MORVIK_CHECK(platform::status(target, true, status) == 0 && (status.permissions & 0222) == 0,
                 "the file is read-only");
    replaceWith(content, 0644);
    MORVIK_CHECK(readAll(target) == content, "a read-only file was replaced");
    replaceWith("read-only again", 0444);
    MORVIK_CHECK(platform::remove(target) == 0, "a read-only file can be removed");
    MORVIK_CHECK(platform::status(target, true, status) != 0, "the file is gone");
}

} // namespace

int main()
{
    emptyFolder();
    errorsAreWorded();
    rewriteKeepsBytesAndNames();
    readOnlyFiles();
    emptyFolder();
    return morvik::test::finish("tst_platform");
}
