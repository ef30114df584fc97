#pragma once

#include "convert.h"
#include "languageserver.h"
#include "settings.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

// The options that apply to a document: the project's settings file for its path
// (.morvik.toml, or [tool.morvik] in pyproject.toml), under the client's settings
// (initializationOptions, workspace/didChangeConfiguration) with the command line's long
// option names as keys ({"direction": "half", "only": "letters,digits"}). The file's
// keys win; the client's fill in what it does not say, the direction included. Values
// go through the library's option parser, so a bad one reads as morvik-convert's own
// message.
namespace morvik::lsp {

struct DocumentOptions {
    std::optional<Options> options; // none: nothing is checked
    // Why there are none, when something is wrong rather than simply not set.
    std::optional<std::string> problem;
    bool excluded = false; // the settings file leaves the document out
};

class DocumentSettings
{
public:
    explicit DocumentSettings(Translate translate);

    // Takes the client's settings: an object of options, or one holding them under
    // "morvik". Replaces what was taken before.
    void take(const nlohmann::json &settings);
    // Forgets the settings files read, after one has changed.
    void reread();

    // The options for the document at path (a file's path, or empty for a document
    // that is no file).
    DocumentOptions optionsFor(const std::string &path);

private:
    DocumentOptions clientOnly() const;

    Translate m_translate;
    settings::Resolver m_resolver;
    std::optional<Direction> m_direction;
    std::vector<std::pair<std::string, std::string>> m_given; // {"--only", "letters"}
    std::optional<std::string> m_problem;
};

// Whether a file of this name holds settings, so that saving it changes them.
bool isSettingsFile(const std::string &path);

} // namespace morvik::lsp
