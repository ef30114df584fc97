#pragma once

#include "skipcounts.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvik::cli {

// What checking or rewriting one file gave, kept until the files before it are
// reported, so that the output is the same whatever order the jobs end in.
struct FileOutcome {
    std::string report;                // check lines, as standard output gets them
    std::vector<std::string> messages; // lines for standard error, without the program's name
    int exitCode = 0;
    bool checked = false;              // counted in the check's (or the diff's) summary
    std::uint64_t changes = 0;         // with --diff, 1 when the file's diff is not empty
    bool rewritten = false;
    std::string directory;             // of a rewritten file, flushed after the run's renames
    bool stopped = false;              // a stop signal came before the file was done
    std::optional<SkipCounts::Reason> skipped; // left out of a walk
    std::uint64_t unreadable = 0;      // counted in "N files could not be read"
    std::string readEncoding;          // with --encoding=auto, what the file was read in
    bool notUtf8 = false;              // it did not look like UTF-8
    bool notText = false;              // named for a check or a diff, refused as not text
};

} // namespace morvik::cli
