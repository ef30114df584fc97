#include "check.h"
#include "os.h"
#include "replacefile.h"
#include "walk.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/xattr.h>
#endif

// Safe rewrites when others touch the file meanwhile: whatever another process does
// between the read and the rename, the file is left as that process left it; backups
// are new files, never written through a link; a walk's files are reached through
// their directories held open; a rewrite's own temporary files are known by name.

namespace {

namespace fs = std::filesystem;
namespace os = morvik::files::os;
using morvik::files::FoundFile;
using morvik::files::ReplacingFile;

std::string readAll(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeAll(const fs::path &path, const std::string &data, std::ios::openmode mode = std::ios::trunc)
{
    std::ofstream(path, std::ios::binary | mode) << data;
}

bool writeNew(ReplacingFile &file, const std::string &data)
{
    return os::writeAll(file.handle(), reinterpret_cast<const unsigned char *>(data.data()), data.size()) == 0;
}

// No temporary file of a rewrite is left in folder.
bool noTemporaryLeft(const fs::path &folder)
{
    for (const auto &entry : fs::directory_iterator(folder))
        if (os::isTemporaryName(entry.path().filename().string()))
            return false;
    return true;
}

void fresh(const fs::path &folder)
{
    fs::remove_all(folder);
    fs::create_directories(folder);
}

struct Meddling {
    const char *what;
    std::function<void(const fs::path &file)> act;
    const char *leftAs; // what the file holds afterwards; nullptr: it is gone
};

const std::vector<Meddling> &meddlings()
{
    static const std::vector<Meddling> rows = {
        {"text appended", [](const fs::path &f) { writeAll(f, "more\n", std::ios::app); }, "old\nmore\n"},
        {"deleted", [](const fs::path &f) { fs::remove(f); }, nullptr},
        {"replaced by another file",
         [](const fs::path &f) {
             writeAll(f.string() + ".other", "other\n");
             fs::rename(f.string() + ".other", f);
         },
         "other\n"},
        {"rewritten in place to the same size",
         [](const fs::path &f) {
             const auto time = fs::last_write_time(f);
             writeAll(f, "OLD\n");
             fs::last_write_time(f, time + std::chrono::seconds(2));
         },
         "OLD\n"},
    };
    return rows;
}

// Another process changes the file between the read and the rename: nothing is
// renamed, no backup is made, the file keeps what that process gave it.
void changedMeanwhile()
{
    const fs::path folder = "changed";
    for (const Meddling &row : meddlings()) {
        for (const bool backup : {false, true}) {
            const std::string context = std::string(row.what) + (backup ? ", with a backup" : "");
            fresh(folder);
            const fs::path file = folder / "f.txt";
            writeAll(file, "old\n");
            ReplacingFile output;
            if (!MORVIK_CHECK(output.open(file.string()) == 0, context))
                continue;
            writeNew(output, "new\n");
            row.act(file);
            const int error = output.commit(backup ? ".bak" : "");
            MORVIK_CHECK(error == ReplacingFile::changed, context + ": " + morvik::files::replaceErrorMessage(error));
            if (row.leftAs)
                MORVIK_CHECK(readAll(file) == row.leftAs, context + ": " + readAll(file));
            else
                MORVIK_CHECK(!fs::exists(file), context + ": a deleted file came back");
            MORVIK_CHECK(!fs::exists(folder / "f.txt.bak"), context + ": a backup was made");
            MORVIK_CHECK(noTemporaryLeft(folder), context + ": a temporary file is left");
        }
    }
    // Left alone, the same steps replace the file.
    fresh(folder);
    writeAll(folder / "f.txt", "old\n");
    ReplacingFile output;
    MORVIK_CHECK(output.open((folder / "f.txt").string()) == 0, "open");
    writeNew(output, "new\n");
    MORVIK_CHECK(output.commit(".bak") == 0, "an untouched file is replaced");
    MORVIK_CHECK(readAll(folder / "f.txt") == "new\n" && readAll(folder / "f.txt.bak") == "old\n", "new and backup");
    // A file that was not there must still not be there.
    ReplacingFile created;
    MORVIK_CHECK(created.open((folder / "new.txt").string()) == 0, "open a new file");
    writeNew(created, "mine\n");
    writeAll(folder / "new.txt", "theirs\n");
    MORVIK_CHECK(created.commit("") == ReplacingFile::changed, "a file created meanwhile is not replaced");
    MORVIK_CHECK(readAll(folder / "new.txt") == "theirs\n", "theirs is kept");
}

#ifndef _WIN32
// A backup is a new file renamed over the backup's name: a link there is replaced,
// and what it leads to is never written.
void backupNeverThroughALink()
{
    const fs::path folder = "backup";
    fresh(folder);
    writeAll(folder / "precious", "KEEP\n");
    writeAll(folder / "doc.txt", "old\n");
    fs::create_symlink("precious", folder / "doc.txt.bak");
    ReplacingFile output;
    MORVIK_CHECK(output.open((folder / "doc.txt").string()) == 0, "open");
    writeNew(output, "new\n");
    MORVIK_CHECK(output.commit(".bak") == 0, "commit");
    MORVIK_CHECK(readAll(folder / "precious") == "KEEP\n", "the link's target was written: " + readAll(folder / "precious"));
    MORVIK_CHECK(!fs::is_symlink(folder / "doc.txt.bak") && readAll(folder / "doc.txt.bak") == "old\n",
                 "the backup is a file of its own with the old text");
    MORVIK_CHECK(noTemporaryLeft(folder), "a temporary file is left");

    // A dangling link as the backup's name is replaced the same way.
    fs::remove(folder / "doc.txt.bak");
    fs::create_symlink("nowhere", folder / "doc.txt.bak");
    ReplacingFile again;
    MORVIK_CHECK(again.open((folder / "doc.txt").string()) == 0, "open again");
    writeNew(again, "newer\n");
    MORVIK_CHECK(again.commit(".bak") == 0, "commit again");
    MORVIK_CHECK(!fs::exists(folder / "nowhere") && readAll(folder / "doc.txt.bak") == "new\n",
                 "a file was made where the dangling link pointed");
}

// The name swapped for a link after the read: the link and its target stay as they are.
void nameSwappedForALink()
{
    const fs::path folder = "swapped";
    fresh(folder);
    writeAll(folder / "secret", "SECRET\n");
    writeAll(folder / "f.txt", "old\n");
    ReplacingFile output;
    MORVIK_CHECK(output.open((folder / "f.txt").string()) == 0, "open");
    writeNew(output, "new\n");
    fs::remove(folder / "f.txt");
    fs::create_symlink("secret", folder / "f.txt");
    MORVIK_CHECK(output.commit(".bak") == ReplacingFile::changed, "a link in the file's place is a change");
    MORVIK_CHECK(fs::is_symlink(folder / "f.txt") && readAll(folder / "secret") == "SECRET\n", "the link or its target changed");
    MORVIK_CHECK(!fs::exists(folder / "f.txt.bak"), "a backup of the link's target was made");
}

// Jobs take a walk's files later than the walk finds them: a folder swapped for a link
// to somewhere outside the tree meanwhile leads them nowhere else.
void walkHoldsItsDirectories()
{
    const fs::path folder = "walk";
    fresh(folder);
    fs::create_directories(folder / "tree" / "b");
    fs::create_directories(folder / "outside");
    writeAll(folder / "tree" / "a.txt", "a\n");
    writeAll(folder / "tree" / "b" / "c.txt", "c\n");
    writeAll(folder / "outside" / "c.txt", "OUTSIDE\n");
    writeAll(folder / "outside" / "a.txt", "OUTSIDE\n");
    writeAll(folder / "tree" / ".a.txt.morvik-Ab12Cd", "left by a killed run\n");
    morvik::files::WalkRules rules;
    rules.ignoreFiles = false;
    const std::string top = (folder / "tree").string();
    const morvik::files::WalkFilter filter(top, rules);
    std::vector<FoundFile> found;
    std::vector<std::string> temporary;
    morvik::files::walkTree(
        top, filter, [&](const FoundFile &file) { found.push_back(file); },
        [&](const std::string &path, morvik::files::Skip reason) {
            if (reason == morvik::files::Skip::Temporary)
                temporary.push_back(path);
        },
        [](const std::string &path, int error) { MORVIK_CHECK(false, path + ": " + os::errorMessage(error)); });
    MORVIK_CHECK(found.size() == 2, "files found: " + std::to_string(found.size()));
    MORVIK_CHECK(temporary.size() == 1, "the temporary file is skipped as one");

    fs::rename(folder / "tree" / "b", folder / "tree" / "b-moved");
    fs::create_symlink("../outside", folder / "tree" / "b");
    fs::remove(folder / "tree" / "a.txt");
    fs::create_symlink("../outside/a.txt", folder / "tree" / "a.txt");
    for (const FoundFile &file : found) {
        int handle = -1;
        const int error = os::openForReadingIn(*file.directory, file.name, handle);
        if (error == 0)
            os::close(handle);
        ReplacingFile output;
        if (output.openIn(file.directory, file.name) == 0) {
            writeNew(output, "new\n");
            output.commit("");
        }
        if (file.name == "a.txt")
            MORVIK_CHECK(error != 0, "a link in a file's place was opened");
    }
    MORVIK_CHECK(readAll(folder / "outside" / "c.txt") == "OUTSIDE\n", "a file outside the tree was rewritten");
    MORVIK_CHECK(readAll(folder / "outside" / "a.txt") == "OUTSIDE\n", "a file outside the tree was rewritten");
    MORVIK_CHECK(readAll(folder / "tree" / "b-moved" / "c.txt") == "new\n", "the file in the folder held open");
}

// The user.* attributes go with the file to its new content and to its backup.
void attributesKept()
{
    const fs::path folder = "attributes";
    fresh(folder);
    const fs::path file = folder / "f.txt";
    writeAll(file, "old\n");
    if (::setxattr(file.c_str(), "user.morvik", "kept", 4, 0) != 0) {
        std::printf("skipped attributesKept: this file system keeps no user attributes\n");
        return;
    }
    ReplacingFile output;
    MORVIK_CHECK(output.open(file.string()) == 0, "open");
    writeNew(output, "new\n");
    MORVIK_CHECK(output.commit(".bak") == 0, "commit");
    for (const fs::path &path : {file, fs::path(folder / "f.txt.bak")}) {
        char value[16] = {};
        const ssize_t got = ::getxattr(path.c_str(), "user.morvik", value, sizeof value);
        MORVIK_CHECK(got == 4 && std::string(value, 4) == "kept", path.string() + " lost its attribute");
    }
}
#endif

void temporaryNames()
{
    struct Row {
        const char *name;
        bool temporary;
    };
    const Row rows[] = {
        {".a.txt.morvik-Ab12Cd", true},
        {".中文.md.morvik-000000", true},
        {".morvik-Ab12Cd", false},            // no name before the mark
        {"a.txt.morvik-Ab12Cd", false},       // not hidden
        {".a.txt.morvik-Ab12C", false},       // too short
        {".a.txt.morvik-Ab12Cd.txt", false},  // something after it
        {".a.txt.morvik-Ab-2Cd", false},      // not the letters a temporary name has
        {"notes.morvik", false},
    };
    for (const Row &row : rows)
        MORVIK_CHECK(os::isTemporaryName(row.name) == row.temporary, row.name);
}

} // namespace

int main()
{
    changedMeanwhile();
#ifndef _WIN32
    backupNeverThroughALink();
    nameSwappedForALink();
    walkHoldsItsDirectories();
    attributesKept();
#endif
    temporaryNames();
    return morvik::test::finish("tst_replacefile");
}
