#include "documentsettings.h"

#include <nlohmann/json.hpp>

namespace morvik::lsp {
namespace {

using nlohmann::json;

// A setting's value as the command line would give it: a string; a list of strings
// joined by commas; true for a flag. Nothing for false, null or an empty list.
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
    if (name == "half" || name == "to-half")
        return Direction::ToHalf;
    if (name == "full" || name == "to-full")
        return Direction::ToFull;
    throw OptionError(Message("setting 'direction' takes half or full, not '%s'", {value.dump()}));
}

DocumentOptions parse(const json &settings)
{
    std::optional<Direction> direction;
    OptionParser parser;
    for (const auto &[key, value] : settings.items()) {
        if (key == "direction") {
            direction = directionOf(value);
        } else if (OptionParser::takes("--" + key) && key != "columns") {
            if (const auto text = optionValue(key, value))
                parser.set("--" + key, *text);
        } else {
            throw OptionError(Message("unknown setting '%s'", {key}));
        }
    }
    if (!direction)
        return {};
    return {parser.finish(*direction), std::nullopt};
}

} // namespace

void DocumentSettings::take(const json &settings)
{
    const json *options = &settings;
    if (settings.is_object() && settings.contains("morvik"))
        options = &settings.at("morvik");
    if (options->is_null()) {
        m_client = {};
        return;
    }
    if (!options->is_object()) {
        m_client = {std::nullopt, Message("the settings are not an object of options")};
        return;
    }
    try {
        m_client = parse(*options);
    } catch (const OptionError &error) {
        m_client = {std::nullopt, error.message()};
    }
}

DocumentOptions DocumentSettings::optionsFor(const std::string &) const
{
    return m_client;
}

} // namespace morvik::lsp
