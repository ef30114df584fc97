#pragma once

#include "languageserver.h"
#include "opendocument.h"

#include <nlohmann/json.hpp>

#include <string>

// The code actions on a document's findings: a quick fix for each finding in the range,
// "convert this line" for the lines it spans, and the fix-all (source.fixAll.morvik),
// each one WorkspaceEdit.
namespace morvik::lsp {

inline constexpr const char *fixAllKind = "source.fixAll.morvik";

struct ActionRequest {
    std::string uri;
    Range range;
    nlohmann::json only; // the kinds the client asks for; null for every kind
};

nlohmann::json codeActions(const OpenDocument &document, const ActionRequest &request, PositionEncoding encoding,
                           const Translate &translate);

// Every finding as a text edit: the fix-all's edits, and what formatting returns.
nlohmann::json allEdits(const OpenDocument &document, PositionEncoding encoding);

} // namespace morvik::lsp
