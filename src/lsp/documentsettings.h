#pragma once

#include "convert.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <vector>

// The options that apply to a document. Until a settings file is read, they come from
// the client: initializationOptions and workspace/didChangeConfiguration, with the
// command line's long option names as keys ({"direction": "half", "only":
// "letters,digits"}), parsed by the library's OptionParser so that a bad value reads as
// morvik-convert's own message.
namespace morvik::lsp {

struct DocumentOptions {
    std::optional<Options> options; // none: nothing is checked
    // Why there are none, when something is wrong rather than simply not set.
    std::optional<Message> problem;
};

class DocumentSettings
{
public:
    // Takes the client's settings: an object of options, or one holding them under
    // "morvik". Replaces what was taken before.
    void take(const nlohmann::json &settings);

    // The options for the document at path (a file's path, or empty for a document
    // that is no file).
    DocumentOptions optionsFor(const std::string &path) const;

private:
    DocumentOptions m_client;
};

} // namespace morvik::lsp
