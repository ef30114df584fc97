#pragma once

#include "convert.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// morvik-convert's command line: what it accepts and what it means.
namespace morvik::cli {

enum ExitCode {
    Success = 0,
    InputFailed = 1,
    WouldChange = 1, // check mode
    UsageError = 2,
    OutputFailed = 3,
    OutOfMemory = 4,
    CheckInputFailed = 5,
};

// How check mode reports: our own lines, JSON lines, one SARIF document, or GitHub
// Actions' workflow commands.
enum class ReportFormat { Text, Json, Sarif, Github };

struct Arguments {
    std::optional<Direction> direction;
    bool help = false;
    bool version = false;
    // The library's options as given, by name, in order: they go over the settings'.
    std::vector<std::pair<std::string, std::string>> conversionGiven;
    std::optional<std::string> config; // --config: the settings file for every FILE
    bool noConfig = false;
    bool check = false;
    ReportFormat format = ReportFormat::Text;
    bool formatGiven = false;
    std::optional<std::string> stdinName;
    bool inPlace = false;
    std::optional<std::string> backup;
    std::optional<std::string> output;
    std::vector<std::string> files;
    std::optional<std::string> encoding; // "auto": each FILE's own
    std::optional<std::string> outputEncoding;
    // What a walk takes (walkfilter.h).
    bool noIgnore = false;
    bool hidden = false;
    std::vector<std::string> include;
    std::vector<std::string> exclude;
    // Reports.
    bool verbose = false;
    bool diff = false;
    bool filesWithChanges = false;
    bool count = false;
    unsigned jobs = 0; // files checked or rewritten at once; 0: one per processor
};

// What --help prints, in the user's language: every option and the exit statuses.
std::string helpText();

// Reads the arguments. A usage error is reported on standard error and its exit status
// returned; nothing is returned when the arguments are good.
std::optional<int> parseArguments(int argc, char **argv, Arguments &options);

// Reports a usage error on standard error, with a pointer to --help, and returns
// UsageError.
int usageError(const std::string &message);

} // namespace morvik::cli
