#pragma once

#include "convert.h"
#include "options.h"
#include "settings.h"

#include <deque>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

// What applies to each file: the command line over the settings file that applies to
// it (none with --no-config, the one --config names for all).
namespace morvik::cli {

struct FileSettings {
    Options conversion;
    std::optional<std::string> encoding; // "auto": the file's own
    std::optional<std::string> outputEncoding;
    std::string settingsFile; // empty when none applies
};

// A usage error that the settings brought about; its message is already on standard
// error.
struct SettingsFailure : std::runtime_error {
    SettingsFailure()
        : std::runtime_error("settings")
    {
    }
};

class SettingsLookup
{
public:
    explicit SettingsLookup(const Arguments &arguments);

    // The settings for a FILE, or for standard input ("-": the current directory's, or
    // those of --stdin-filename's name). Equal settings come back as the same object,
    // which lives as long as the lookup. Throws SettingsFailure.
    const FileSettings &forFile(const std::string &file);
    // Whether the settings that apply leave a file or directory out of --check, -i and
    // --diff (their include and exclude). Throws SettingsFailure.
    bool excludes(const std::string &path, bool isDirectory);
    // With --verbose: which settings file applied to a file, for standard error.
    static std::string note(const std::string &name, const FileSettings &settings);

private:
    settings::Applied applied(const std::string &path);
    const FileSettings &make(const settings::Applied &applied);

    const Arguments &m_arguments;
    std::optional<settings::Resolver> m_resolver; // none with --no-config
    std::map<std::string, std::unique_ptr<FileSettings>> m_made;
};

// "FILE:LINE:COL: message" on standard error, in the user's language.
void reportSettingsError(const settings::SettingsError &error);

} // namespace morvik::cli
