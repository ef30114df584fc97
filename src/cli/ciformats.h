#pragma once

#include "convert.h"

#include <string>

// The check report in the forms CI services read: SARIF 2.1.0 for code scanning (one
// document for the whole run: a head, one result per change, a tail) and GitHub
// Actions' workflow commands (one ::warning line per change).
namespace morvik::cli {

// The document up to its results: the tool with its version and one rule per class.
std::string sarifHead(const std::string &version);
// One result, with a fix that replaces the change's characters; each result starts
// with a separator of sarifSeparatorSize bytes, which the first of a run drops.
void appendSarifResult(std::string &out, const std::string &file, const Change &change);
constexpr std::size_t sarifSeparatorSize = 2;
std::string sarifTail();

// "::warning file=F,line=L,col=C,title=morvik::U+FF0C '，' -> ','", escaped as the
// runner's command parser wants.
void appendGithubLine(std::string &out, const std::string &file, const Change &change);

} // namespace morvik::cli
