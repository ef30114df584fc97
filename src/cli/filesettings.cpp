#include "filesettings.h"

#include "diagnostics.h"

#include <cstdio>

namespace morvik::cli {

namespace {

// The identity of what a file gets: equal inputs make equal options, whatever fields
// the options grow.
std::string identityOf(Direction direction, const settings::Applied &applied)
{
    std::string identity = std::to_string(int(direction)) + '\n' + applied.file + '\n';
    for (const settings::Setting &setting : applied.settings)
        identity += setting.key + '=' + setting.commandLineValue() + (setting.flag ? "1" : "0") + '\n';
    return identity;
}

} // namespace

void reportSettingsError(const settings::SettingsError &error)
{
    std::string place = error.file();
    if (error.where().line > 0)
        place += ":" + std::to_string(error.where().line) + ":" + std::to_string(error.where().column);
    std::string message = translate(error.message());
    if (!error.key().empty())
        message = formatMessage(translate("in key '%s': %s"), {error.key(), message});
    std::fprintf(stderr, "%s: %s\n", place.c_str(), message.c_str());
}

SettingsLookup::SettingsLookup(const Arguments &arguments)
    : m_arguments(arguments)
{
    if (!arguments.noConfig)
        m_resolver.emplace(arguments.config);
}

settings::Applied SettingsLookup::applied(const std::string &path)
{
    if (!m_resolver)
        return {};
    try {
        return m_resolver->forPath(path);
    } catch (const settings::SettingsError &error) {
        reportSettingsError(error);
        throw SettingsFailure();
    }
}

const FileSettings &SettingsLookup::forFile(const std::string &file)
{
    return make(applied(file == "-" ? m_arguments.stdinName.value_or(".") : file));
}

bool SettingsLookup::excludes(const std::string &path, bool isDirectory)
{
    if (!m_resolver)
        return false;
    // A directory is left out by the settings of where it is, not by its own.
    return applied(isDirectory ? path + "/.." : path).excludes(path, isDirectory);
}

const FileSettings &SettingsLookup::make(const settings::Applied &applied)
{
    const std::optional<Direction> direction = m_arguments.direction ? m_arguments.direction : applied.direction();
    if (!direction) {
        usageError(translate("give the direction: --to-full or --to-half"));
        throw SettingsFailure();
    }
    std::unique_ptr<FileSettings> &made = m_made[identityOf(*direction, applied)];
    if (made)
        return *made;
    auto own = std::make_unique<FileSettings>();
    own->settingsFile = applied.file;
    try {
        const settings::Conversion conversion = settings::optionsFor(applied, *direction, m_arguments.conversionGiven);
        own->conversion = conversion.options;
    } catch (const settings::SettingsError &error) {
        reportSettingsError(error);
        throw SettingsFailure();
    } catch (const OptionError &error) {
        usageError(translate(error.message()));
        throw SettingsFailure();
    }
    own->encoding = m_arguments.encoding;
    own->outputEncoding = m_arguments.outputEncoding;
    if (const settings::Setting *encoding = applied.find("encoding"); encoding && !own->encoding)
        own->encoding = encoding->text;
    // A check writes nothing, so the settings' output encoding has nothing to say there.
    if (const settings::Setting *output = applied.find("output-encoding"); output && !own->outputEncoding && !m_arguments.check)
        own->outputEncoding = output->text;
    try {
        // An encoding that iconv does not know is a usage error before anything is read.
        const TextStream probe(own->conversion, own->encoding, own->outputEncoding);
    } catch (const OptionError &error) {
        usageError(translate(error.message()));
        throw SettingsFailure();
    }
    made = std::move(own);
    return *made;
}

std::string SettingsLookup::note(const std::string &name, const FileSettings &settings)
{
    if (settings.settingsFile.empty())
        return translate(Message("no settings file applies to %s", {name}));
    return translate(Message("settings for %s: %s", {name, quoted(settings.settingsFile)}));
}

} // namespace morvik::cli
