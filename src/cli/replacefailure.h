#pragma once

#include "replacefile.h"

#include <string>

// What a failed rewrite says: "cannot rewrite 'f': ..." (or, for -o, "cannot write"),
// naming the directory when no temporary file could be made in it, and the backup when
// that could not be written, rather than the file that was to be rewritten.
namespace morvik::cli {

// pattern: the message for a failure of the file itself, its name and the reason;
// file as the user gave it; backupSuffix as --backup gave it.
std::string replaceFailureMessage(const char *pattern, const files::ReplacingFile &output, const std::string &file,
                                  int error, const std::string &backupSuffix);

} // namespace morvik::cli
