#pragma once

#include "languageserver.h"
#include "opendocument.h"

#include <nlohmann/json.hpp>

// The protocol's view of findings: ranges, diagnostics and text edits in the
// negotiated position encoding.
namespace morvik::lsp {

// At most this many diagnostics a document, then one that says how many more.
inline constexpr std::size_t maxDiagnostics = 1000;

nlohmann::json rangeJson(const TextDocument &text, std::size_t begin, std::size_t end, PositionEncoding encoding);
// "'Ａ' (U+FF21) -> 'A'", source morvik, code the class.
nlohmann::json diagnosticJson(const OpenDocument &document, const Finding &finding, PositionEncoding encoding);
// Every diagnostic of the document, as textDocument/publishDiagnostics sends them.
nlohmann::json diagnosticsOf(const OpenDocument &document, PositionEncoding encoding, const Translate &translate);
nlohmann::json textEditJson(const OpenDocument &document, const Finding &finding, PositionEncoding encoding);

} // namespace morvik::lsp
