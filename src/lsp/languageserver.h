#pragma once

#include "convert.h"

#include <functional>
#include <string>

// Morvik's checks in an editor: a language server (the Language Server Protocol 3.17)
// on two descriptors, standard input and output for morvik-convert --lsp. Diagnostics
// are --check's changes, code actions and formatting apply them.
namespace morvik::lsp {

// A sentence in the user's language; English when a front end has no translations.
using Translate = std::function<std::string(const Message &)>;

struct ServerSetup {
    int input = 0;
    int output = 1;
    Translate translate;
    std::string version; // the server's, as initialize reports it
};

// Serves one client until it sends exit or goes away (its input ends, a write to it
// fails, or the process that initialize named has ended). Returns the exit status: 0
// after shutdown then exit, 1 otherwise.
int runLanguageServer(const ServerSetup &setup);

} // namespace morvik::lsp
