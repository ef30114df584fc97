#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace morvik::cli {

// What checking or rewriting one file gave, kept until the files before it are
// reported, so that the output is the same whatever order the jobs end in.
struct FileOutcome {
    std::string report;                // check lines, as standard output gets them
    std::vector<std::string> messages; // lines for standard error, without the program's name
    int exitCode = 0;
    bool checked = false;              // counted in the check's summary
    std::uint64_t changes = 0;
    bool rewritten = false;
    std::string directory;             // of a rewritten file, flushed after the run's renames
    bool stopped = false;              // a stop signal came before the file was done
};

} // namespace morvik::cli
