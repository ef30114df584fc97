// Which settings file applies to a path, and which of its overrides: each directory is
// looked at once, each file read once.
#include "settingsfile.h"

#include "glob.h"
#include "os.h"
#include "paths.h"

#include <algorithm>
#include <map>

namespace morvik::settings {

namespace {

bool exists(const std::string &path)
{
    files::os::FileStatus status;
    return files::os::status(path, true, status) == 0;
}

// Whether glob matches path (below the settings' directory) or a directory it is in,
// as an exclude of the walk leaves out a directory with everything in it.
bool matchesOrContains(const std::string &glob, const std::string &path, bool directoriesToo)
{
    if (files::globMatches(glob, path))
        return true;
    if (!directoriesToo)
        return false;
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        if (files::globMatches(glob, std::string_view(path).substr(0, slash)))
            return true;
    }
    return false;
}

bool anyMatches(const std::vector<std::string> &globs, const std::string &path, bool directoriesToo)
{
    return std::any_of(globs.begin(), globs.end(),
                       [&](const std::string &glob) { return matchesOrContains(glob, path, directoriesToo); });
}

void mergeInto(std::vector<Setting> &settings, const std::vector<Setting> &over)
{
    for (const Setting &setting : over) {
        const auto same = std::find_if(settings.begin(), settings.end(),
                                       [&](const Setting &s) { return s.key == setting.key; });
        if (same == settings.end())
            settings.push_back(setting);
        else
            *same = setting;
    }
}

} // namespace

struct Resolver::Cache {
    std::optional<std::string> configFile;
    std::shared_ptr<const SettingsFile> config;
    // Directory -> the settings file that applies there (null: none).
    std::map<std::string, std::shared_ptr<const SettingsFile>> nearest;

    std::shared_ptr<const SettingsFile> nearestFor(const std::string &directory);
    std::shared_ptr<const SettingsFile> ownFileOf(const std::string &directory, bool &stop) const;
};

// The settings file of a directory itself, if it has one; stop when it is the root of
// a repository.
std::shared_ptr<const SettingsFile> Resolver::Cache::ownFileOf(const std::string &directory, bool &stop) const
{
    stop = isRoot(directory) || exists(joined(directory, ".git"));
    const std::string own = joined(directory, ".morvik.toml");
    if (exists(own))
        return readSettingsFile(shownPath(own), false);
    const std::string pyproject = joined(directory, "pyproject.toml");
    if (exists(pyproject))
        return readSettingsFile(shownPath(pyproject), true);
    return nullptr;
}

std::shared_ptr<const SettingsFile> Resolver::Cache::nearestFor(const std::string &start)
{
    std::vector<std::string> passed;
    std::shared_ptr<const SettingsFile> found;
    for (std::string directory = start;;) {
        if (const auto known = nearest.find(directory); known != nearest.end()) {
            found = known->second;
            break;
        }
        passed.push_back(directory);
        bool stop = false;
        found = ownFileOf(directory, stop);
        if (found || stop)
            break;
        directory = parentDirectory(directory);
    }
    for (const std::string &directory : passed)
        nearest[directory] = found;
    return found;
}

Resolver::Resolver(std::optional<std::string> configFile)
    : m_cache(std::make_unique<Cache>())
{
    m_cache->configFile = std::move(configFile);
}

Resolver::~Resolver() = default;
Resolver::Resolver(Resolver &&) noexcept = default;
Resolver &Resolver::operator=(Resolver &&) noexcept = default;

Applied Resolver::forPath(const std::string &path)
{
    Cache &cache = *m_cache;
    const std::string absolute = absolutePath(path);
    std::shared_ptr<const SettingsFile> file;
    if (cache.configFile) {
        if (!cache.config) {
            const std::string &name = *cache.configFile;
            const bool pyproject = name.size() >= 14 && name.compare(name.size() - 14, 14, "pyproject.toml") == 0;
            cache.config = readSettingsFile(name, pyproject);
            if (!cache.config)
                throw SettingsError(name, {}, Message("it has no [tool.morvik] table"));
        }
        file = cache.config;
    } else {
        files::os::FileStatus status;
        const bool directory = files::os::status(path, true, status) == 0 && status.type == files::os::FileType::Directory;
        file = cache.nearestFor(directory ? absolute : parentDirectory(absolute));
    }
    Applied applied;
    if (!file)
        return applied;
    applied.file = file->path;
    applied.directory = file->directory;
    applied.settings = file->settings;
    const std::string below = pathBelow(file->directory, absolute);
    for (const Override &over : file->overrides) {
        if (!below.empty() && anyMatches(over.files, below, true))
            mergeInto(applied.settings, over.settings);
    }
    return applied;
}

const Setting *Applied::find(std::string_view key) const noexcept
{
    const auto found = std::find_if(settings.begin(), settings.end(), [&](const Setting &s) { return s.key == key; });
    return found == settings.end() ? nullptr : &*found;
}

std::optional<Direction> Applied::direction() const
{
    const Setting *setting = find("direction");
    if (!setting)
        return std::nullopt;
    for (const DirectionName &name : directionNames()) {
        if (setting->text == name.name)
            return name.direction;
    }
    return std::nullopt;
}

bool Applied::excludes(const std::string &path, bool isDirectory) const
{
    if (file.empty())
        return false;
    const std::string below = pathBelow(directory, absolutePath(path));
    if (below.empty())
        return false;
    if (const Setting *exclude = find("exclude"); exclude && anyMatches(exclude->list, below, true))
        return true;
    const Setting *include = find("include");
    return !isDirectory && include && !anyMatches(include->list, below, false);
}

} // namespace morvik::settings
