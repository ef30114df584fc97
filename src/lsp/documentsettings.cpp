#include "documentsettings.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace morvik::lsp {
namespace {

using nlohmann::json;

// A setting's value as the command line would give it: a string; a list of strings
// joined by commas; "" for a flag that is on. Nothing for false, null or an empty list.
std::optional<std::string> optionValue(const std::string &key, const json &value)
{
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_boolean() && OptionParser::isFlag("--" + key))
        return value.get<bool>() ? std::optional<std::string>("") : std::nullopt;
    if (value.is_array() && OptionParser::takesList("--" + key)) {
        std::string joined;
        for (const json &item : value) {
            if (!item.is_string())
                throw OptionError(Message("setting '%s' takes a string or a list of strings", {key}));
            joined += (joined.empty() ? "" : ",") + item.get<std::string>();
        }
        return value.empty() ? std::nullopt : std::optional<std::string>(joined);
    }
    if (value.is_null())
        return std::nullopt;
    throw OptionError(Message("setting '%s' takes a string or a list of strings", {key}));
}

std::optional<Direction> directionOf(const json &value)
{
    if (value.is_null())
        return std::nullopt;
    const std::string name = value.is_string() ? value.get<std::string>() : std::string();
    for (const settings::DirectionName &known : settings::directionNames()) {
        if (name == known.name)
            return known.direction;
    }
    throw OptionError(Message("setting 'direction' takes half or full, not '%s'", {value.dump()}));
}

} // namespace

bool isSettingsFile(const std::string &path)
{
    const std::string name = path.substr(path.find_last_of('/') + 1);
    return name == ".morvik.toml" || name == "pyproject.toml";
}

DocumentSettings::DocumentSettings(Translate translate)
    : m_translate(std::move(translate))
{
}

void DocumentSettings::take(const json &settings)
{
    m_direction.reset();
    m_given.clear();
    m_problem.reset();
    const json *options = &settings;
    if (settings.is_object() && settings.contains("morvik"))
        options = &settings.at("morvik");
    if (options->is_null())
        return;
    if (!options->is_object()) {
        m_problem = m_translate(Message("the settings are not an object of options"));
        return;
    }
    try {
        // Checked now, in the parser's words; used with each document's settings file.
        OptionParser parser;
        for (const auto &[key, value] : options->items()) {
            if (key == "direction") {
                m_direction = directionOf(value);
            } else if (OptionParser::takes("--" + key) && key != "columns") {
                if (const auto text = optionValue(key, value)) {
                    parser.set("--" + key, *text);
                    m_given.emplace_back("--" + key, *text);
                }
            } else {
                throw OptionError(Message("unknown setting '%s'", {key}));
            }
        }
        if (m_direction)
            (void)parser.finish(*m_direction);
    } catch (const OptionError &error) {
        m_direction.reset();
        m_given.clear();
        m_problem = m_translate(error.message());
    }
}

void DocumentSettings::reread()
{
    m_resolver = settings::Resolver();
}

DocumentOptions DocumentSettings::clientOnly() const
{
    if (!m_direction)
        return {};
    OptionParser parser;
    for (const auto &[option, value] : m_given)
        parser.set(option, value);
    return {parser.finish(*m_direction), std::nullopt};
}

DocumentOptions DocumentSettings::optionsFor(const std::string &path)
{
    if (m_problem)
        return {std::nullopt, m_problem};
    if (path.empty())
        return clientOnly();
    try {
        const settings::Applied applied = m_resolver.forPath(path);
        if (applied.file.empty())
            return clientOnly();
        if (m_resolver.excludes(path, false))
            return {std::nullopt, std::nullopt, true};
        const std::optional<Direction> direction = applied.direction() ? applied.direction() : m_direction;
        if (!direction)
            return {};
        std::vector<std::pair<std::string, std::string>> given;
        std::copy_if(m_given.begin(), m_given.end(), std::back_inserter(given),
                     [&applied](const auto &option) { return !applied.find(option.first.substr(2)); });
        return {settings::optionsFor(applied, *direction, given).options, std::nullopt};
    } catch (const settings::SettingsError &error) {
        const std::string where = error.where().line == 0
                                      ? error.file()
                                      : error.file() + ":" + std::to_string(error.where().line) + ":"
                                            + std::to_string(error.where().column);
        return {std::nullopt, where + ": " + m_translate(error.message())};
    } catch (const OptionError &error) {
        return {std::nullopt, m_translate(error.message())};
    }
}

} // namespace morvik::lsp
