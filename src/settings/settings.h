#pragma once

#include "convert.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A project's settings: a .morvik.toml, or the [tool.morvik] table of a pyproject.toml,
// found upward from a file, whose keys are morvik-convert's long options:
//
//     morvik::settings::Resolver resolver;                   // or Resolver("team.toml")
//     const morvik::settings::Applied applied = resolver.forPath("docs/guide.md");
//     applied.file;                                          // "/repo/.morvik.toml", or empty
//     const morvik::Options options = morvik::settings::optionsFor(applied, *applied.direction());
//
// Every front end (the command line, the Python module, the window, an editor's server)
// reads settings here, so that they all accept the same files and report the same errors.
namespace morvik::settings {

// A place in a settings file, counted from 1; line 0 when the error is the whole file's.
struct Position {
    std::uint64_t line = 0;
    std::uint64_t column = 0;
};

enum class Kind {
    Text, // a string: direction = "half"
    List, // a list of strings, or one string: only = ["letters", "digits"]
    Flag, // true or false: unicode = true
};

// One key's value, checked when its file was read.
struct Setting {
    std::string key; // as in the file: "only", "output-encoding"
    Kind kind = Kind::Text;
    std::string text;
    std::vector<std::string> list;
    bool flag = false;
    Position where;

    // The value as the command line's option takes it: a list joined with commas.
    std::string commandLineValue() const;
};

// A settings file that cannot be used: where, and why. what() is "FILE:LINE:COL: message"
// in English; a front end with translations puts it together from the parts.
class SettingsError : public std::runtime_error
{
public:
    SettingsError(std::string file, Position where, Message message, std::string key = {});

    const std::string &file() const noexcept { return m_file; }
    Position where() const noexcept { return m_where; }
    // The key whose value is wrong, when the message is the option parser's sentence.
    const std::string &key() const noexcept { return m_key; }
    const Message &message() const noexcept { return m_message; }

private:
    std::string m_file;
    Position m_where;
    Message m_message;
    std::string m_key;
};

// The settings that apply to one file.
struct Applied {
    std::string file;      // the settings file they come from; empty when none applies
    std::string directory; // its directory, which its globs are relative to
    std::vector<Setting> settings; // each key once: the file's own, then its matching overrides

    const Setting *find(std::string_view key) const noexcept;
    // The direction the settings name, if any.
    std::optional<Direction> direction() const;
    // Whether the settings leave path out (their include and exclude, relative to
    // directory, as --include and --exclude below a walked directory); path as given to
    // Resolver::forPath. An exclude that matches a directory leaves out all it holds.
    bool excludes(const std::string &path, bool isDirectory = false) const;
};

// The directions a settings file may name ("half", "full"), with their values.
struct DirectionName {
    const char *name;
    Direction direction;
};
const std::vector<DirectionName> &directionNames();

// The keys a settings file takes, in the order of morvik-convert's --help.
std::vector<std::string> keyNames();

// Finds and reads settings files, each once, for many paths. Not for several threads.
class Resolver
{
public:
    // With configFile (--config), that file applies to every path and no other is looked for.
    explicit Resolver(std::optional<std::string> configFile = std::nullopt);
    ~Resolver();
    Resolver(Resolver &&) noexcept;
    Resolver &operator=(Resolver &&) noexcept;

    // The settings for a file (or a directory): the nearest .morvik.toml, or pyproject.toml
    // with a [tool.morvik] table, from its directory upward, up to the root of the git
    // repository it is in or of the file system; .morvik.toml first in each directory.
    // Throws SettingsError for a file that cannot be read or holds a wrong setting.
    Applied forPath(const std::string &path);

private:
    struct Cache;
    std::unique_ptr<Cache> m_cache;
};

// The library's options from the settings and what a front end gives on top of them,
// by the command line's names ({"--only", "letters"}), which replace the settings' key
// of the same name. --period applies only to ToFull, so that one file serves both
// directions. Throws SettingsError when the settings' own keys do not go together, and
// OptionError when the given options do not go with them.
struct Conversion {
    Options options;
    std::vector<Message> warnings; // the parser's (a kept character nothing converts)
};
Conversion optionsFor(const Applied &applied, Direction direction,
                      const std::vector<std::pair<std::string, std::string>> &given = {});

} // namespace morvik::settings
