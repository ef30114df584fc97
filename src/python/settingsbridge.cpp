#include "settingsbridge.h"

#include "keywordoptions.h"
#include "settings.h"

namespace morvik::python {

namespace {

using settings::Kind;

settings::Applied appliedFor(const std::string &path)
{
    try {
        return settings::Resolver().forPath(path);
    } catch (const settings::SettingsError &error) {
        throw py::value_error(error.what());
    }
}

py::object valueOf(const settings::Setting &setting)
{
    switch (setting.kind) {
    case Kind::Text:
        return py::str(setting.text);
    case Kind::Flag:
        return py::bool_(setting.flag);
    case Kind::List:
        break;
    }
    py::list list;
    for (const std::string &item : setting.list)
        list.append(py::str(item));
    return std::move(list);
}

// The settings' keys that Converter takes, by its keywords (except is exclude there).
const struct {
    const char *key;
    const char *keyword;
} converterKeys[] = {
    {"only", "only"}, {"except", "exclude"}, {"add", "add"}, {"keep", "keep"},
    {"period", "period"}, {"protect", "protect"}, {"unicode", "unicode"},
};

} // namespace

py::dict settingsFor(const std::string &path)
{
    py::dict result;
    for (const settings::Setting &setting : appliedFor(path).settings)
        result[py::str(setting.key)] = valueOf(setting);
    return result;
}

std::pair<std::string, py::dict> converterSettings(const std::string &path, const py::object &given)
{
    const settings::Applied applied = appliedFor(path);
    std::optional<Direction> direction;
    if (!given.is_none())
        direction = directionNamed(given);
    else
        direction = applied.direction();
    if (!direction)
        throw py::value_error("no direction for '" + path + "': "
                              + (applied.file.empty() ? std::string("no settings file applies to it")
                                                      : "'" + applied.file + "' names none")
                              + "; give direction='half', 'full' or 'fold'");
    try {
        // The settings' keys together, with the place of the one that does not fit.
        (void)settings::optionsFor(applied, *direction);
    } catch (const settings::SettingsError &error) {
        throw py::value_error(error.what());
    }
    py::dict keywords;
    for (const auto &key : converterKeys) {
        const settings::Setting *setting = applied.find(key.key);
        // As for the command line, '.' is the settings' business only towards full width.
        if (setting && !(setting->key == "period" && *direction != Direction::ToFull))
            keywords[key.keyword] = valueOf(*setting);
    }
    return {directionName(*direction), keywords};
}

} // namespace morvik::python
