// Settings and a front end's own options become the library's options.
#include "settings.h"

#include <algorithm>

namespace morvik::settings {

namespace {

bool isParserKey(const Setting &setting)
{
    return OptionParser::takes("--" + setting.key);
}

void setInto(OptionParser &parser, const Setting &setting, const std::string &file)
{
    if (setting.kind == Kind::Flag && !setting.flag)
        return;
    try {
        parser.set("--" + setting.key, setting.commandLineValue());
    } catch (const OptionError &error) {
        throw SettingsError(file, setting.where, error.message(), setting.key);
    }
}

} // namespace

Conversion optionsFor(const Applied &applied, Direction direction,
                      const std::vector<std::pair<std::string, std::string>> &given)
{
    const auto givenHas = [&given](const std::string &option) {
        return std::any_of(given.begin(), given.end(), [&](const auto &g) { return g.first == option; });
    };
    OptionParser parser;
    for (const Setting &setting : applied.settings) {
        if (!isParserKey(setting) || givenHas("--" + setting.key))
            continue;
        // One file may serve both directions: what '.' becomes to full width is no
        // error when converting to half width.
        if (setting.key == "period" && direction != Direction::ToFull)
            continue;
        setInto(parser, setting, applied.file);
        // The first key with which the settings stop going together is the one to name.
        try {
            (void)parser.finish(direction);
        } catch (const OptionError &error) {
            throw SettingsError(applied.file, setting.where, error.message(), setting.key);
        }
    }
    for (const auto &[option, value] : given)
        parser.set(option, value);
    Conversion conversion;
    conversion.options = parser.finish(direction);
    conversion.warnings = parser.warnings();
    return conversion;
}

} // namespace morvik::settings
