#pragma once

#include "settings.h"

#include <memory>
#include <string>
#include <vector>

// One settings file, read and checked whole.
namespace morvik::settings {

struct Override {
    std::vector<std::string> files; // globs, relative to the file's directory
    std::vector<Setting> settings;
};

struct SettingsFile {
    std::string path;      // as found or named
    std::string directory; // absolute
    std::vector<Setting> settings;
    std::vector<Override> overrides;
};

// Reads path (absolute, or as --config names it). A pyproject.toml without a
// [tool.morvik] table holds no settings: nothing is returned. Throws SettingsError for
// a file that cannot be read, is not TOML, or holds an unknown key or a wrong value.
std::shared_ptr<const SettingsFile> readSettingsFile(const std::string &path, bool pyproject);

} // namespace morvik::settings
