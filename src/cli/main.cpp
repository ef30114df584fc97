// morvik-convert: the width conversion as a command-line filter.
//
// File names and data are bytes, so the arguments are read as they come and the files
// through the platform layer: nothing is decoded that does not need to be, and every
// failure keeps its error code for the message.

#include "platform.h"
#include "utf8widthfilter.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

using morvik::cli::Direction;
using morvik::cli::StreamConverter;
using morvik::cli::StreamResult;
namespace platform = morvik::cli::platform;

constexpr const char *program = "morvik-convert";

enum ExitCode {
    Success = 0,
    InputFailed = 1,
    UsageError = 2,
    OutputFailed = 3,
    OutOfMemory = 4,
};

constexpr const char helpText[] =
    "Usage: morvik-convert --to-full|--to-half [FILE...]\n"
    "Converts UTF-8 text between half-width (ASCII) and full-width forms.\n"
    "Reads each FILE in turn, or standard input when no FILE is given or for -,\n"
    "and writes the converted text to standard output.\n"
    "\n"
    "  --to-full    half-width to full-width: ! to ~ become U+FF01..U+FF5E,\n"
    "               space becomes U+3000, full stop U+3002\n"
    "  --to-half    full-width to half-width: U+FF01..U+FF5E become ! to ~,\n"
    "               U+3000 becomes a space, U+3002 a full stop\n"
    "  -h, --help   show this help and exit\n"
    "  --version    show the version and exit\n"
    "  --           end of options: every later argument is a FILE\n"
    "\n"
    "Controls, line breaks and all other characters stay as they are. Bytes that\n"
    "are not valid UTF-8 are copied unchanged. Each FILE is converted on its own.\n"
    "\n"
    "Exit status:\n"
    "  0  success\n"
    "  1  a FILE could not be opened or read; the other files are still converted\n"
    "  2  wrong usage: an unknown option, no direction or more than one\n"
    "  3  standard output could not be written (disk full, closed pipe...);\n"
    "     the conversion stops there\n"
    "  4  not enough memory\n";

void complain(const std::string &message)
{
    std::fprintf(stderr, "%s: %s\n", program, message.c_str());
}

int usageError(const std::string &message)
{
    complain(message);
    std::fprintf(stderr, "Try '%s --help' for more information.\n", program);
    return UsageError;
}

bool writeAll(const unsigned char *data, std::size_t size)
{
    const int error = platform::writeAll(platform::standardOutput(), data, size);
    errno = error;
    return error == 0;
}

int outputFailed(int error)
{
    complain("cannot write to standard output: " + platform::errorMessage(error));
    return OutputFailed;
}

int printText(const char *text)
{
    if (!writeAll(reinterpret_cast<const unsigned char *>(text), std::strlen(text)))
        return outputFailed(errno);
    return Success;
}

struct Options {
    std::optional<Direction> direction;
    bool help = false;
    bool version = false;
    std::vector<const char *> files;
};

// Returns the exit code of a usage error, or nothing when the arguments are good.
std::optional<int> parseArguments(int argc, char **argv, Options &options)
{
    bool optionsEnded = false;
    bool twoDirections = false;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (optionsEnded || arg[0] != '-' || std::strcmp(arg, "-") == 0) {
            options.files.push_back(arg);
        } else if (std::strcmp(arg, "--") == 0) {
            optionsEnded = true;
        } else if (std::strcmp(arg, "--to-full") == 0 || std::strcmp(arg, "--to-half") == 0) {
            twoDirections = twoDirections || options.direction.has_value();
            options.direction = arg[5] == 'f' ? Direction::ToFull : Direction::ToHalf;
        } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            options.help = true;
        } else if (std::strcmp(arg, "--version") == 0) {
            options.version = true;
        } else {
            return usageError(std::string("unknown option '") + arg + "'");
        }
    }
    if (options.help || options.version)
        return std::nullopt;
    if (!options.direction)
        return usageError("give the direction: --to-full or --to-half");
    if (twoDirections)
        return usageError("give only one direction: --to-full or --to-half");
    return std::nullopt;
}

// Called by operator new when memory runs out: reports it and ends the process
// without throwing, since under that pressure even allocating the exception fails.
[[noreturn]] void outOfMemory()
{
    static const char message[] = "morvik-convert: out of memory\n";
    platform::writeAll(platform::standardError(), reinterpret_cast<const unsigned char *>(message), sizeof message - 1);
    std::_Exit(OutOfMemory);
}

long readSome(int fd, unsigned char *buffer, std::size_t size)
{
    int error = 0;
    const long got = platform::read(fd, buffer, size, error);
    errno = error;
    return got;
}

} // namespace

int main(int argc, char **argv)
{
    // A closed pipe must be reported like any other failed write, not end the process.
    platform::ignoreBrokenPipeSignal();
    std::set_new_handler(outOfMemory);

    Options options;
    if (const auto error = parseArguments(argc, argv, options))
        return *error;
    if (options.help)
        return printText(helpText);
    if (options.version)
        return printText("morvik-convert " MORVIK_VERSION "\n");
    if (options.files.empty())
        options.files.push_back("-");

    StreamConverter converter(*options.direction);
    int exitCode = Success;
    for (const char *file : options.files) {
        const bool standardInput = std::strcmp(file, "-") == 0;
        const std::string name = standardInput ? std::string("standard input") : "'" + std::string(file) + "'";
        int fd = platform::standardInput();
        if (!standardInput) {
            if (const int error = platform::openForReading(file, fd)) {
                complain("cannot open " + name + ": " + platform::errorMessage(error));
                exitCode = InputFailed;
                continue;
            }
        }
        const StreamResult result = converter.run(
            [fd](unsigned char *buffer, std::size_t size) { return readSome(fd, buffer, size); }, writeAll);
        if (!standardInput)
            platform::close(fd);
        if (result.status == StreamResult::WriteFailed)
            return outputFailed(result.error);
        if (result.status == StreamResult::ReadFailed) {
            complain("cannot read " + name + ": " + platform::errorMessage(result.error));
            exitCode = InputFailed;
        }
    }
    // Some file systems report a failed write only when the file is closed.
    if (const int error = platform::closeStandardOutput())
        return outputFailed(error);
    return exitCode;
}
