#pragma once

#include "replacefile.h"

#include <string>

// What went wrong in a rewrite, in the user's language: the step that failed, on which
// name, and a temporary file that could not be removed.
namespace morvik::cli {

// The reason an open or a rewrite failed, for "cannot rewrite 'f': %s".
std::string rewriteReason(int error);
// The whole line for a failed ReplacingFile::open() or commit() of file; action is
// "cannot rewrite %s: %s; it is left as it was" or another such pattern. A backup that
// could not be made is named (backupName, quoted) instead of the file.
std::string rewriteFailure(const files::ReplacingFile &output, int error, const std::string &name,
                           const char *action, const std::string &backupName = std::string());

} // namespace morvik::cli
