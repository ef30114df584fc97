// The keys are the long options of morvik-convert: those of the library's option
// parser (a new option there is a key here at once), and those the command line reads
// itself. Values are checked by the code that will use them.
#include "keys.h"

#include <algorithm>

namespace morvik::settings {

namespace {

struct OwnKey {
    const char *name;
    Kind kind;
};

// The keys that are not the library parser's options.
const OwnKey ownKeys[] = {
    {"direction", Kind::Text},
    {"encoding", Kind::Text},
    {"output-encoding", Kind::Text},
    {"include", Kind::List},
    {"exclude", Kind::List},
};

// The library's options, as keys, in the order of --help; one that the parser does not
// take in this build is left out.
const char *const parserKeys[] = {"only", "except", "add", "unicode", "keep", "period", "protect", "columns", "syntax"};

std::string joined(const std::vector<std::string> &names, const char *separator)
{
    std::string text;
    for (const std::string &name : names)
        text += (text.empty() ? "" : separator) + name;
    return text;
}

void checkDirection(const Setting &setting, const std::string &file)
{
    const auto &names = directionNames();
    if (std::any_of(names.begin(), names.end(), [&](const DirectionName &d) { return setting.text == d.name; }))
        return;
    std::vector<std::string> words;
    for (const DirectionName &d : names)
        words.push_back(d.name);
    throw SettingsError(file, setting.where,
                        Message("key 'direction' takes %s, not '%s'", {joined(words, " or "), setting.text}));
}

void checkEncoding(const Setting &setting, const std::string &file)
{
    if (setting.text.empty())
        throw SettingsError(file, setting.where, Message("key '%s' needs an encoding name", {setting.key}));
    try {
        // Opening a stream asks iconv whether it knows the name.
        const bool input = setting.key == "encoding";
        const TextStream probe(Options(), input ? std::optional<std::string>(setting.text) : std::nullopt,
                               input ? std::nullopt : std::optional<std::string>(setting.text));
    } catch (const OptionError &error) {
        throw SettingsError(file, setting.where, error.message(), setting.key);
    }
}

void checkGlobs(const Setting &setting, const std::string &file)
{
    for (const std::string &glob : setting.list) {
        if (glob.empty())
            throw SettingsError(file, setting.where, Message("key '%s' needs patterns, not an empty one", {setting.key}));
    }
}

} // namespace

std::string Setting::commandLineValue() const
{
    switch (kind) {
    case Kind::Text:
        return text;
    case Kind::List:
        return joined(list, ",");
    case Kind::Flag:
        break;
    }
    return std::string();
}

SettingsError::SettingsError(std::string file, Position where, Message message, std::string key)
    : std::runtime_error(file + (where.line ? ":" + std::to_string(where.line) + ":" + std::to_string(where.column) : "")
                         + ": " + (key.empty() ? "" : "in key '" + key + "': ") + message.text())
    , m_file(std::move(file))
    , m_where(where)
    , m_message(std::move(message))
    , m_key(std::move(key))
{
}

const std::vector<DirectionName> &directionNames()
{
    static const std::vector<DirectionName> names = {
        {"half", Direction::ToHalf},
        {"full", Direction::ToFull},
    };
    return names;
}

std::vector<std::string> keyNames()
{
    std::vector<std::string> names = {"direction"};
    for (const char *key : parserKeys) {
        if (OptionParser::takes(std::string("--") + key))
            names.push_back(key);
    }
    for (const OwnKey &key : ownKeys) {
        if (key.name != names.front())
            names.push_back(key.name);
    }
    return names;
}

std::optional<Kind> kindOf(const std::string &key)
{
    for (const OwnKey &own : ownKeys) {
        if (key == own.name)
            return own.kind;
    }
    const std::string option = "--" + key;
    if (!OptionParser::takes(option))
        return std::nullopt;
    if (OptionParser::isFlag(option))
        return Kind::Flag;
    return OptionParser::takesList(option) ? Kind::List : Kind::Text;
}

void checkValue(const Setting &setting, const std::string &file)
{
    if (setting.key == "direction")
        return checkDirection(setting, file);
    if (setting.key == "encoding" || setting.key == "output-encoding")
        return checkEncoding(setting, file);
    if (setting.key == "include" || setting.key == "exclude")
        return checkGlobs(setting, file);
    if (setting.kind == Kind::Flag && !setting.flag)
        return;
    try {
        OptionParser parser;
        parser.set("--" + setting.key, setting.commandLineValue());
    } catch (const OptionError &error) {
        throw SettingsError(file, setting.where, error.message(), setting.key);
    }
}

} // namespace morvik::settings
