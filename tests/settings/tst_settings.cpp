#include "check.h"
#include "settings.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Which settings file and which overrides apply to each file of a small tree, and every
// way a settings file can be wrong, with the place the error names.

namespace {

namespace fs = std::filesystem;
using morvik::settings::Applied;
using morvik::settings::Resolver;
using morvik::settings::SettingsError;

void write(const std::string &path, const std::string &text)
{
    fs::create_directories(fs::u8path(path).parent_path());
    std::ofstream(fs::u8path(path), std::ios::binary) << text;
}

// The tree: a repository (its .git a folder) with settings at its root, a folder with
// its own, one whose pyproject.toml has none (so the root's hold), one whose
// pyproject.toml has [tool.morvik], and settings above the repository that must never
// be reached from inside it.
void makeTree()
{
    std::error_code ignored;
    fs::remove_all("tree", ignored);
    write("tree/.morvik.toml", "direction = \"full\"\n");
    write("tree/repo/.git/HEAD", "ref: refs/heads/main\n");
    write("tree/repo/.morvik.toml",
          "direction = \"half\"\n"
          "only = [\"punct\"]\n"
          "exclude = [\"vendor\", \"*.min.js\"]\n"
          "\n"
          "[[overrides]]\n"
          "files = [\"docs/**/*.md\"]\n"
          "only = [\"letters\", \"punct\"]\n"
          "keep = \"()\"\n"
          "\n"
          "[[overrides]]\n"
          "files = [\"docs/legal/**\"]\n"
          "direction = \"full\"\n");
    write("tree/repo/docs/guide.md", "");
    write("tree/repo/docs/legal/terms.md", "");
    write("tree/repo/docs/notes.txt", "");
    write("tree/repo/web/.morvik.toml", "direction = \"full\"\nprotect = \"urls\"\n");
    write("tree/repo/web/page.html", "");
    write("tree/repo/py/pyproject.toml", "[project]\nname = \"x\"\n");
    write("tree/repo/py/mod.py", "");
    write("tree/repo/tool/pyproject.toml", "[tool.morvik]\nadd = [\"kana\"]\n\n[tool.other]\nx = 1\n");
    write("tree/repo/tool/a.py", "");
    write("tree/repo/vendor/lib.c", "");
    write("tree/outside/file.txt", "");
}

std::string valueOf(const Applied &applied, const char *key)
{
    const auto *setting = applied.find(key);
    return setting ? setting->commandLineValue() : "-";
}

void resolution()
{
    const struct {
        const char *path;
        const char *file; // the settings file, relative to tree/
        const char *direction;
        const char *only;
        const char *keep;
    } rows[] = {
        {"tree/repo/src/a.c", "repo/.morvik.toml", "half", "punct", "-"},            // a folder without settings
        {"tree/repo/docs/guide.md", "repo/.morvik.toml", "half", "letters,punct", "()"}, // an override
        {"tree/repo/docs/notes.txt", "repo/.morvik.toml", "half", "punct", "-"},     // not the override's files
        {"tree/repo/docs/legal/terms.md", "repo/.morvik.toml", "full", "letters,punct", "()"}, // both, the later last
        {"tree/repo/web/page.html", "repo/web/.morvik.toml", "full", "-", "-"},      // the nearest file alone
        {"tree/repo/py/mod.py", "repo/.morvik.toml", "half", "punct", "-"},          // pyproject.toml without a table
        {"tree/repo/tool/a.py", "repo/tool/pyproject.toml", "-", "-", "-"},          // [tool.morvik]
        {"tree/repo/./docs/../src/a.c", "repo/.morvik.toml", "half", "punct", "-"},  // . and ..
        {"tree/repo", "repo/.morvik.toml", "half", "punct", "-"},                    // a directory: its own
        {"tree/outside/file.txt", ".morvik.toml", "full", "-", "-"},                 // above no repository
    };
    Resolver resolver;
    const std::string base = fs::absolute("tree").generic_u8string() + "/";
    for (const auto &row : rows) {
        try {
            const Applied applied = resolver.forPath(row.path);
            const std::string file = fs::absolute(fs::u8path(applied.file)).generic_u8string();
            MORVIK_CHECK(file == base + row.file, std::string(row.path) + ": " + file);
            MORVIK_CHECK(valueOf(applied, "direction") == row.direction, row.path);
            MORVIK_CHECK(valueOf(applied, "only") == row.only, std::string(row.path) + ": " + valueOf(applied, "only"));
            MORVIK_CHECK(valueOf(applied, "keep") == row.keep, row.path);
        } catch (const SettingsError &error) {
            MORVIK_CHECK(false, std::string(row.path) + ": " + error.what());
        }
    }
    // --config: one file for every path, its globs relative to its own folder.
    Resolver named("tree/repo/.morvik.toml");
    MORVIK_CHECK(valueOf(named.forPath("tree/repo/web/page.html"), "direction") == "half", "--config");
    MORVIK_CHECK(valueOf(named.forPath("tree/repo/docs/guide.md"), "keep") == "()", "--config override");
}

void exclusion()
{
    const struct {
        const char *path;
        bool isDirectory;
        bool excluded;
    } rows[] = {
        {"tree/repo/vendor/lib.c", false, true},     // inside an excluded folder
        {"tree/repo/vendor", true, true},
        {"tree/repo/src/x.min.js", false, true},     // a name at any depth
        {"tree/repo/src/x.js", false, false},
        {"tree/repo/docs/guide.md", false, false},
    };
    Resolver resolver;
    for (const auto &row : rows) {
        const Applied applied = resolver.forPath(row.path);
        MORVIK_CHECK(applied.excludes(row.path, row.isDirectory) == row.excluded, row.path);
    }
}

// Every wrong settings file: where the error points and what it says.
void badSettings()
{
    const struct {
        const char *name;
        const char *text;
        const char *where; // "LINE:COL"
        const char *message;
    } rows[] = {
        {"syntax error", "only = [\"punct\"\n", "1:17", "encountered end-of-file"},
        {"unknown key", "direction = \"half\"\nvowels = true\n", "2:1", "unknown key 'vowels'"},
        {"unknown key in an override", "[[overrides]]\nfiles = [\"*.md\"]\nfile = 1\n", "3:1", "unknown key 'file'"},
        {"unknown class", "only = [\"letters\", \"vowels\"]\n", "1:8", "unknown class 'vowels' in option '--only'"},
        {"a list of numbers", "only = [1]\n", "1:9", "key 'only' takes a list of strings"},
        {"a number for a string", "keep = 5\n", "1:8", "key 'keep' takes a string"},
        {"a string for a flag", "unicode = \"yes\"\n", "1:11", "key 'unicode' takes true or false"},
        {"wrong period", "period = \"round\"\n", "1:10", "option '--period' takes ideographic or fullwidth"},
        {"wrong protection", "protect = [\"dates\"]\n", "1:11", "unknown protection 'dates'"},
        {"wrong columns", "columns = \"pixels\"\n", "1:11", "option '--columns' takes characters, bytes or display"},
        {"wrong direction", "direction = \"up\"\n", "1:13", "key 'direction' takes half or full, not 'up'"},
        {"unknown encoding", "encoding = \"NO-SUCH-CODE\"\n", "1:12", ""},
        {"empty encoding", "encoding = \"\"\n", "1:12", "key 'encoding' needs an encoding name"},
        {"empty glob", "exclude = [\"\"]\n", "1:11", "key 'exclude' needs patterns"},
        {"overrides not tables", "overrides = [\"*.md\"]\n", "1:13", "'overrides' takes tables"},
        {"override without files", "[[overrides]]\nonly = [\"punct\"]\n", "1:1", "[[overrides]] needs files"},
        {"override with empty files", "[[overrides]]\nfiles = []\n", "2:9", "key 'files' needs patterns"},
        {"wrong value in an override", "[[overrides]]\nfiles = [\"*.md\"]\nadd = [\"emoji\"]\n", "3:7", "unknown class 'emoji'"},
        {"nested overrides", "[[overrides]]\nfiles = [\"*.md\"]\n[[overrides.overrides]]\nfiles = [\"x\"]\n", "3:13", "unknown key 'overrides'"},
    };
    for (const auto &row : rows) {
        write("bad/.git/HEAD", "");
        write("bad/.morvik.toml", row.text);
        try {
            Resolver().forPath("bad/a.txt");
            MORVIK_CHECK(false, std::string(row.name) + ": no error");
        } catch (const SettingsError &error) {
            const std::string where = std::to_string(error.where().line) + ":" + std::to_string(error.where().column);
            MORVIK_CHECK(where == row.where, std::string(row.name) + ": " + error.what());
            MORVIK_CHECK(std::string(error.what()).find(row.message) != std::string::npos,
                         std::string(row.name) + ": " + error.what());
            MORVIK_CHECK(std::string(error.what()).rfind("bad/.morvik.toml:" + where + ": ", 0) == 0, error.what());
        }
    }
    // A settings file that names a key whose value goes with no other: at the second key.
    write("bad/.morvik.toml", "unicode = true\nperiod = \"fullwidth\"\n");
    try {
        const Applied applied = Resolver().forPath("bad/a.txt");
        (void)morvik::settings::optionsFor(applied, morvik::Direction::ToHalf); // period: to full width only
        (void)morvik::settings::optionsFor(applied, morvik::Direction::ToFull);
        MORVIK_CHECK(false, "unicode with period: no error");
    } catch (const SettingsError &error) {
        MORVIK_CHECK(error.where().line == 2, error.what());
        MORVIK_CHECK(std::string(error.what()).find("cannot be combined") != std::string::npos, error.what());
    }
    // A pyproject.toml's table that is no table, and --config naming a file without one.
    write("bad/.morvik.toml", "");
    fs::remove("bad/.morvik.toml");
    write("bad/pyproject.toml", "[tool]\nmorvik = 3\n");
    try {
        Resolver().forPath("bad/a.txt");
        MORVIK_CHECK(false, "[tool.morvik] = 3: no error");
    } catch (const SettingsError &error) {
        MORVIK_CHECK(error.where().line == 2, error.what());
    }
    write("bad/pyproject.toml", "[project]\n");
    try {
        Resolver("bad/pyproject.toml").forPath("bad/a.txt");
        MORVIK_CHECK(false, "--config without [tool.morvik]: no error");
    } catch (const SettingsError &error) {
        MORVIK_CHECK(std::string(error.what()).find("no [tool.morvik]") != std::string::npos, error.what());
    }
    try {
        Resolver("bad/missing.toml").forPath("bad/a.txt");
        MORVIK_CHECK(false, "--config of a missing file: no error");
    } catch (const SettingsError &error) {
        MORVIK_CHECK(std::string(error.what()).find("cannot read") != std::string::npos, error.what());
    }
}

} // namespace

int main()
{
    makeTree();
    resolution();
    exclusion();
    badSettings();
    return morvik::test::finish("tst_settings");
}
