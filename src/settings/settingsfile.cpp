// The one place that knows TOML: a document becomes settings, each value checked, or
// an error at the place of the first one that is wrong.
#include "settingsfile.h"

#include "keys.h"
#include "os.h"
#include "paths.h"

#include <algorithm>

#define TOML_ENABLE_WINDOWS_COMPAT 0
#include <toml++/toml.h>

namespace morvik::settings {

namespace {

Position positionOf(const toml::source_region &region)
{
    return {region.begin.line, region.begin.column};
}

class Reader
{
public:
    explicit Reader(std::string file)
        : m_file(std::move(file))
    {
    }

    std::vector<Setting> settingsIn(const toml::table &table, bool inOverride);
    std::vector<Override> overridesIn(const toml::node &node);

    [[noreturn]] void fail(const toml::source_region &where, Message message) const
    {
        throw SettingsError(m_file, positionOf(where), std::move(message));
    }

private:
    Setting settingOf(const std::string &key, Kind kind, const toml::node &value) const;
    std::vector<std::string> stringsOf(const std::string &key, const toml::node &value) const;

    std::string m_file;
};

std::vector<std::string> Reader::stringsOf(const std::string &key, const toml::node &value) const
{
    if (const auto *text = value.as_string())
        return {text->get()};
    const auto *array = value.as_array();
    if (!array)
        fail(value.source(), Message("key '%s' takes a list of strings", {key}));
    std::vector<std::string> strings;
    for (const toml::node &item : *array) {
        const auto *text = item.as_string();
        if (!text)
            fail(item.source(), Message("key '%s' takes a list of strings", {key}));
        strings.push_back(text->get());
    }
    return strings;
}

Setting Reader::settingOf(const std::string &key, Kind kind, const toml::node &value) const
{
    Setting setting;
    setting.key = key;
    setting.kind = kind;
    setting.where = positionOf(value.source());
    switch (kind) {
    case Kind::Text:
        if (!value.is_string())
            fail(value.source(), Message("key '%s' takes a string", {key}));
        setting.text = value.as_string()->get();
        break;
    case Kind::List:
        setting.list = stringsOf(key, value);
        break;
    case Kind::Flag:
        if (!value.is_boolean())
            fail(value.source(), Message("key '%s' takes true or false", {key}));
        setting.flag = value.as_boolean()->get();
        break;
    }
    checkValue(setting, m_file);
    return setting;
}

std::vector<Setting> Reader::settingsIn(const toml::table &table, bool inOverride)
{
    // A table keeps its keys sorted; an error is reported at the first in the file.
    std::vector<std::pair<const toml::key *, const toml::node *>> entries;
    for (const auto &[name, value] : table)
        entries.emplace_back(&name, &value);
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
        const auto &x = a.first->source().begin;
        const auto &y = b.first->source().begin;
        return x.line != y.line ? x.line < y.line : x.column < y.column;
    });
    std::vector<Setting> settings;
    for (const auto &[name, value] : entries) {
        const std::string key(name->str());
        if (key == (inOverride ? "files" : "overrides"))
            continue;
        const auto kind = kindOf(key);
        if (!kind) {
            std::string keys;
            for (const std::string &known : keyNames())
                keys += (keys.empty() ? "" : ", ") + known;
            fail(name->source(), Message("unknown key '%s'; the keys are %s", {key, keys + (inOverride ? "" : ", overrides")}));
        }
        settings.push_back(settingOf(key, *kind, *value));
    }
    return settings;
}

std::vector<Override> Reader::overridesIn(const toml::node &node)
{
    const auto *array = node.as_array();
    if (!array || !array->is_array_of_tables())
        fail(node.source(), Message("'overrides' takes tables: [[overrides]] with files = [\"GLOB\", ...]"));
    std::vector<Override> overrides;
    for (const toml::node &item : *array) {
        const toml::table &table = *item.as_table();
        const toml::node *files = table.get("files");
        if (!files)
            fail(table.source(), Message("[[overrides]] needs files = [\"GLOB\", ...], the files it applies to"));
        Override own;
        own.files = stringsOf("files", *files);
        if (own.files.empty() || std::any_of(own.files.begin(), own.files.end(), [](const std::string &g) { return g.empty(); }))
            fail(files->source(), Message("key 'files' needs patterns, not an empty one"));
        own.settings = settingsIn(table, true);
        overrides.push_back(std::move(own));
    }
    return overrides;
}

std::string contentsOf(const std::string &path)
{
    int handle = -1;
    if (const int error = files::os::openForReading(path, handle))
        throw SettingsError(path, {}, Message("cannot read the settings: %s", {files::os::errorMessage(error)}));
    std::string text;
    unsigned char buffer[16 * 1024];
    for (;;) {
        int error = 0;
        const long got = files::os::read(handle, buffer, sizeof buffer, error);
        if (got < 0) {
            files::os::close(handle);
            throw SettingsError(path, {}, Message("cannot read the settings: %s", {files::os::errorMessage(error)}));
        }
        if (got == 0)
            break;
        text.append(reinterpret_cast<const char *>(buffer), std::size_t(got));
    }
    files::os::close(handle);
    return text;
}

} // namespace

std::shared_ptr<const SettingsFile> readSettingsFile(const std::string &path, bool pyproject)
{
    const std::string text = contentsOf(path);
    toml::table document;
    try {
        document = toml::parse(text, path);
    } catch (const toml::parse_error &error) {
        throw SettingsError(path, positionOf(error.source()), Message("%s", {std::string(error.description())}));
    }
    const toml::table *table = &document;
    if (pyproject) {
        const toml::node *own = document.at_path("tool.morvik").node();
        if (!own)
            return nullptr;
        table = own->as_table();
        if (!table)
            throw SettingsError(path, positionOf(own->source()), Message("[tool.morvik] must be a table"));
    }
    auto file = std::make_shared<SettingsFile>();
    file->path = path;
    file->directory = parentDirectory(absolutePath(path));
    Reader reader(path);
    file->settings = reader.settingsIn(*table, false);
    if (const toml::node *overrides = table->get("overrides"))
        file->overrides = reader.overridesIn(*overrides);
    return file;
}

} // namespace morvik::settings
