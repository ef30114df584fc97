// morvik-convert: the width conversion as a command-line filter.
//
// File names and data are bytes, so the arguments are read as they come and the files
// through the platform layer: nothing is decoded that does not need to be, and every
// failure keeps its error code for the message.

#include "encodedpipeline.h"
#include "morvikversion.h"
#include "pipeline.h"
#include "platform.h"
#include "protect.h"
#include "replacefile.h"
#include "selection.h"
#include "walk.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace morvik::cli;
namespace platform = morvik::cli::platform;

constexpr const char *program = "morvik-convert";

enum ExitCode {
    Success = 0,
    InputFailed = 1,
    WouldChange = 1, // check mode
    UsageError = 2,
    OutputFailed = 3,
    OutOfMemory = 4,
    CheckInputFailed = 5,
};

constexpr const char helpText[] =
    "Usage: morvik-convert --to-full|--to-half [OPTION...] [FILE...]\n"
    "Converts UTF-8 text between half-width (ASCII) and full-width forms.\n"
    "Reads each FILE in turn, or standard input when no FILE is given or for -,\n"
    "and writes the converted text to standard output.\n"
    "\n"
    "  --to-full    half-width to full-width: ! to ~ become U+FF01..U+FF5E,\n"
    "               space becomes U+3000, full stop U+3002\n"
    "  --to-half    full-width to half-width: U+FF01..U+FF5E become ! to ~,\n"
    "               U+3000 becomes a space, U+3002 a full stop\n"
    "\n"
    "What converts:\n"
    "  --only=LIST      convert only these classes (comma-separated):\n"
    "                   letters, digits, punct, space\n"
    "  --except=LIST    convert all classes but these\n"
    "  --keep=CHARS     never convert these characters (given in either width)\n"
    "  --period=WHICH   with --to-full, '.' becomes U+3002 (ideographic, the\n"
    "                   default) or U+FF0E (fullwidth)\n"
    "  --protect=LIST   leave alone what must not change (comma-separated):\n"
    "                   numbers: a '.' or ',' between two digits takes the width\n"
    "                   of the digit before it ('1.5' becomes '１．５', never\n"
    "                   '１。５');\n"
    "                   urls: URLs (scheme://... or www....) and e-mail addresses\n"
    "                   stay as they are; they are ASCII up to a space, a\n"
    "                   non-ASCII character or one of < > \" `, less any . , ; :\n"
    "                   ! ? ' * and unmatched closing brackets at the end.\n"
    "                   Protection sees runs of up to 4096 bytes without white\n"
    "                   space; a longer run is protected piece by piece.\n"
    "\n"
    "Encodings:\n"
    "  --encoding=NAME  read and write FILE in NAME, any encoding that iconv knows\n"
    "                   (GB18030, GBK, BIG5, SHIFT_JIS, CP932, EUC-JP, EUC-KR,\n"
    "                   UTF-16LE...); a converted character that NAME cannot\n"
    "                   hold is an error, and nothing of that FILE is written;\n"
    "                   bytes that do not decode are an error with their offset\n"
    "Without --encoding, a file that starts with a UTF-16 byte-order mark (FF FE or\n"
    "FE FF) is read and written as UTF-16 in its byte order, mark included; other\n"
    "input is UTF-8, and a file that is clearly not gets a warning.\n"
    "\n"
    "Checking and rewriting:\n"
    "  --check          convert nothing; print FILE:LINE:COLUMN: U+XXXX 'a' -> 'b'\n"
    "                   for every character that would change, and a summary on\n"
    "                   standard error (LINE and COLUMN count from 1, COLUMN in\n"
    "                   characters)\n"
    "  --format=json    with --check, one JSON object a line (text is the default):\n"
    "                   {\"file\":...,\"line\":...,\"column\":...,\"from\":...,\"to\":...}\n"
    "  --stdin-filename=NAME  with --check, the name shown for standard input\n"
    "  -i, --in-place   rewrite each FILE that changes, through a temporary file\n"
    "                   beside it that is renamed over it; files that would not\n"
    "                   change are not written; a symbolic link's target is rewritten\n"
    "  --backup=SUFFIX  with -i or -o, keep the old file as FILE followed by SUFFIX\n"
    "  -o, --output=FILE  write the result to FILE the same safe way (FILE may\n"
    "                     also be an input; it must be a regular file if it\n"
    "                     exists)\n"
    "With --check or -i, a directory is searched recursively in sorted order,\n"
    "leaving out directories whose name starts with a dot, files with a NUL byte in\n"
    "their first 8 KiB, and symbolic links.\n"
    "\n"
    "  -h, --help   show this help and exit\n"
    "  --version    show the version and exit\n"
    "  --           end of options: every later argument is a FILE\n"
    "\n"
    "Controls, line breaks and all other characters stay as they are. Bytes that\n"
    "are not valid UTF-8 are copied unchanged. Each FILE is converted on its own.\n"
    "\n"
    "Exit status:\n"
    "  0  success; with --check, nothing would change\n"
    "  1  a FILE could not be opened or read, or did not fit its encoding; the\n"
    "     other files are still converted; with --check, something would change\n"
    "  2  wrong usage: an unknown option or value, no direction or more than one\n"
    "  3  standard output or a rewritten file could not be written (disk full...);\n"
    "     a closed pipe ends the run at once and quietly with this status\n"
    "  4  not enough memory\n"
    "  5  with --check, a FILE could not be read (the others are still checked)\n";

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
    // A reader that has gone away wants no more output, and no message either.
    if (!platform::isBrokenPipe(error))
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
    Selection selection;
    bool periodGiven = false;
    unsigned protection = 0;
    bool check = false;
    bool json = false;
    bool formatGiven = false;
    std::optional<std::string> stdinName;
    bool inPlace = false;
    std::optional<std::string> backup;
    std::optional<std::string> output;
    std::vector<std::string> files;
    std::optional<std::string> encoding;
};

// Returns the exit code of a usage error, or nothing when the arguments are good.
std::optional<int> parseArguments(int argc, char **argv, Options &options)
{
    bool optionsEnded = false;
    bool twoDirections = false;
    bool onlyGiven = false;
    unsigned only = AllClasses;
    unsigned except = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            options.files.push_back(arg);
            continue;
        }
        // An option's value follows '=' or comes as the next argument.
        const std::size_t equals = arg.find('=');
        const bool isLong = arg.compare(0, 2, "--") == 0;
        const std::string name = isLong ? arg.substr(0, equals) : arg.substr(0, 2);
        std::optional<std::string> attached;
        if (isLong && equals != std::string::npos)
            attached = arg.substr(equals + 1);
        else if (!isLong && arg.size() > 2)
            attached = arg.substr(2);
        std::optional<std::string> value;
        const auto takeValue = [&]() -> bool {
            if (attached) {
                value = attached;
            } else if (i + 1 < argc) {
                value = argv[++i];
            } else {
                return false;
            }
            return true;
        };
        const auto missingValue = [&] { return usageError("option '" + name + "' needs a value"); };
        const auto noValue = [&]() -> std::optional<int> {
            if (attached)
                return usageError(isLong ? "option '" + name + "' takes no value" : "unknown option '" + arg + "'");
            return std::nullopt;
        };

        if (arg == "--") {
            optionsEnded = true;
        } else if (name == "--to-full" || name == "--to-half") {
            if (const auto error = noValue())
                return error;
            twoDirections = twoDirections || options.direction.has_value();
            options.direction = name == "--to-full" ? Direction::ToFull : Direction::ToHalf;
        } else if (name == "--help" || name == "-h") {
            if (const auto error = noValue())
                return error;
            options.help = true;
        } else if (name == "--version") {
            if (const auto error = noValue())
                return error;
            options.version = true;
        } else if (name == "--only" || name == "--except") {
            if (!takeValue())
                return missingValue();
            std::string unknown;
            const auto classes = parseClasses(*value, unknown);
            if (!classes)
                return usageError("unknown class '" + unknown + "' in option '" + name
                                  + "'; the classes are letters, digits, punct and space");
            if (name == "--only") {
                only = onlyGiven ? (only | *classes) : *classes;
                onlyGiven = true;
            } else {
                except |= *classes;
            }
        } else if (name == "--keep") {
            if (!takeValue())
                return missingValue();
            const auto characters = parseCharacters(*value);
            if (!characters)
                return usageError("option '--keep' needs characters in valid UTF-8");
            options.selection.keep += *characters;
        } else if (name == "--period") {
            if (!takeValue())
                return missingValue();
            if (*value == "ideographic")
                options.selection.period = Period::Ideographic;
            else if (*value == "fullwidth")
                options.selection.period = Period::FullWidth;
            else
                return usageError("option '--period' takes ideographic or fullwidth, not '" + *value + "'");
            options.periodGiven = true;
        } else if (name == "--protect") {
            if (!takeValue())
                return missingValue();
            std::string unknown;
            const auto protection = parseProtection(*value, unknown);
            if (!protection)
                return usageError("unknown protection '" + unknown + "' in option '--protect'; use numbers and urls");
            options.protection |= *protection;
        } else if (name == "--check") {
            if (const auto error = noValue())
                return error;
            options.check = true;
        } else if (name == "--format") {
            if (!takeValue())
                return missingValue();
            if (*value == "json")
                options.json = true;
            else if (*value == "text")
                options.json = false;
            else
                return usageError("option '--format' takes text or json, not '" + *value + "'");
            options.formatGiven = true;
        } else if (name == "--stdin-filename") {
            if (!takeValue())
                return missingValue();
            options.stdinName = *value;
        } else if (name == "-i" || name == "--in-place") {
            if (const auto error = noValue())
                return error;
            options.inPlace = true;
        } else if (name == "--backup") {
            if (!takeValue())
                return missingValue();
            if (value->empty() || value->find('/') != std::string::npos)
                return usageError("option '--backup' needs a suffix without '/'");
            options.backup = *value;
        } else if (name == "--encoding") {
            if (!takeValue())
                return missingValue();
            if (value->empty())
                return usageError("option '--encoding' needs an encoding name");
            options.encoding = *value;
        } else if (name == "-o" || name == "--output") {
            if (!takeValue())
                return missingValue();
            if (value->empty())
                return usageError("option '" + name + "' needs a file name");
            options.output = *value;
        } else {
            return usageError("unknown option '" + arg + "'");
        }
    }
    if (options.help || options.version)
        return std::nullopt;
    if (!options.direction)
        return usageError("give the direction: --to-full or --to-half");
    if (twoDirections)
        return usageError("give only one direction: --to-full or --to-half");
    options.selection.classes = only & ~except;
    if (options.periodGiven && options.direction != Direction::ToFull)
        return usageError("option '--period' works only with --to-full");
    if (options.check && (options.inPlace || options.output))
        return usageError("option '--check' cannot be combined with '--in-place' or '--output'");
    if (options.inPlace && options.output)
        return usageError("option '--in-place' cannot be combined with '--output'");
    if ((options.formatGiven || options.stdinName) && !options.check)
        return usageError(std::string("option '") + (options.formatGiven ? "--format" : "--stdin-filename")
                          + "' works only with --check");
    if (options.backup && !options.inPlace && !options.output)
        return usageError("option '--backup' works only with '--in-place' or '--output'");
    if (options.inPlace) {
        if (options.files.empty())
            return usageError("option '--in-place' needs at least one FILE");
        if (std::find(options.files.begin(), options.files.end(), "-") != options.files.end())
            return usageError("option '--in-place' cannot rewrite standard input");
    }
    return std::nullopt;
}

// Called by operator new when memory runs out: reports it and ends the process with
// its own status. Nothing here could recover from std::bad_alloc, and unwinding would
// only run more code that may allocate.
[[noreturn]] void outOfMemory()
{
    static const char message[] = "morvik-convert: out of memory\n";
    platform::writeAll(platform::standardError(), reinterpret_cast<const unsigned char *>(message), sizeof message - 1);
    std::_Exit(OutOfMemory);
}

// Reads a handle, first giving back bytes already read from it.
class Reader
{
public:
    explicit Reader(int handle, const std::vector<unsigned char> *prefix = nullptr)
        : m_handle(handle)
        , m_prefix(prefix)
    {
    }
    long operator()(unsigned char *buffer, std::size_t size)
    {
        if (m_prefix && m_used < m_prefix->size()) {
            const std::size_t n = std::min(size, m_prefix->size() - m_used);
            std::memcpy(buffer, m_prefix->data() + m_used, n);
            m_used += n;
            return long(n);
        }
        int error = 0;
        const long got = platform::read(m_handle, buffer, size, error);
        errno = error;
        return got;
    }

private:
    int m_handle;
    const std::vector<unsigned char> *m_prefix;
    std::size_t m_used = 0;
};

std::string quoted(const std::string &file)
{
    return "'" + file + "'";
}

void appendUtf8(std::string &out, char16_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// A JSON string: bytes that are not valid UTF-8 (a file name may hold them) become U+FFFD.
void appendJsonString(std::string &out, const std::string &text)
{
    out += '"';
    const auto characters = parseCharacters(text);
    if (!characters) {
        for (const char c : text) {
            if (static_cast<unsigned char>(c) >= 0x80)
                out += "\\ufffd";
            else if (c == '"' || c == '\\')
                out += std::string("\\") + c;
            else if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(c));
                out += escape;
            } else
                out += c;
        }
    } else {
        for (const char16_t c : *characters) {
            if (c == u'"' || c == u'\\') {
                out += '\\';
                out += char(c);
            } else if (c < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(c));
                out += escape;
            } else {
                appendUtf8(out, c);
            }
        }
    }
    out += '"';
}

class Run
{
public:
    Run(const Options &options, const UnitMapping &mapping)
        : m_options(options)
        , m_pipeline(mapping, options.protection)
        , m_text(m_pipeline, mapping, options.protection, options.encoding)
    {
    }

    int convertToStandardOutput();
    int convertToFile();
    int checkOrRewrite();

private:
    bool convertInput(const std::string &file, const WriteFunction &write, int &writeError);
    void visit(const std::string &file);
    void checkFile(const std::string &file, bool walked);
    void rewriteFile(const std::string &file, bool walked);
    void report(const std::string &name, const Change &change);
    bool flushReport();
    bool looksBinary(int handle, std::vector<unsigned char> &prefix, int &error);
    void warnIfNotUtf8(const std::string &name);
    void fail(int code) { m_exitCode = std::max(m_exitCode, code); }

    const Options &m_options;
    Pipeline m_pipeline;
    EncodedPipeline m_text;
    int m_exitCode = Success;
    bool m_outputBroken = false;
    std::string m_report;
    std::string m_jsonName;
    std::string m_jsonFile;
    std::uint64_t m_files = 0;
    std::uint64_t m_changedFiles = 0;
    std::uint64_t m_changes = 0;
};

// One input, a FILE or standard input for "-", converted through write: the pipeline
// that reading from other encodings wraps. A failed open or read is reported here and
// the run goes on; returns false when a write failed, with its error.
bool Run::convertInput(const std::string &file, const WriteFunction &write, int &writeError)
{
    const bool standardInput = file == "-";
    const std::string name = standardInput ? std::string("standard input") : quoted(file);
    int handle = platform::standardInput();
    if (!standardInput) {
        if (const int error = platform::openForReading(file, handle)) {
            complain("cannot open " + name + ": " + platform::errorMessage(error));
            fail(InputFailed);
            return true;
        }
    }
    if (!standardInput && m_text.mayFailToEncode()) {
        // Nothing of a file that cannot be converted is written: it is converted
        // once without writing first.
        const StreamResult dryRun = m_text.convert(Reader(handle), [](const unsigned char *, std::size_t) { return true; });
        platform::close(handle);
        const int error = dryRun.status == StreamResult::Done ? platform::openForReading(file, handle) : dryRun.error;
        if (error != 0) {
            complain("cannot read " + name + ": " + m_text.failure(error));
            fail(InputFailed);
            return true;
        }
    }
    const StreamResult result = standardInput && m_text.mayFailToEncode()
                                    ? m_text.convertSpooled(Reader(handle), write)
                                    : m_text.convert(Reader(handle), write);
    if (!standardInput)
        platform::close(handle);
    if (result.status == StreamResult::WriteFailed) {
        writeError = result.error;
        return false;
    }
    warnIfNotUtf8(name);
    if (result.status == StreamResult::ReadFailed) {
        complain("cannot read " + name + ": " + m_text.failure(result.error));
        fail(InputFailed);
    }
    return true;
}

int Run::convertToStandardOutput()
{
    std::vector<std::string> files = m_options.files;
    if (files.empty())
        files.push_back("-");
    for (const std::string &file : files) {
        int error = 0;
        if (!convertInput(file, writeAll, error))
            return outputFailed(error);
    }
    return m_exitCode;
}

int Run::convertToFile()
{
    ReplacingFile output;
    if (const int error = output.open(*m_options.output)) {
        complain("cannot write " + quoted(*m_options.output) + ": " + replaceErrorMessage(error));
        return OutputFailed;
    }
    std::vector<std::string> files = m_options.files;
    if (files.empty())
        files.push_back("-");
    const int target = output.handle();
    const WriteFunction write = [target](const unsigned char *data, std::size_t size) {
        errno = platform::writeAll(target, data, size);
        return errno == 0;
    };
    for (const std::string &file : files) {
        int error = 0;
        if (!convertInput(file, write, error)) {
            complain("cannot write " + quoted(*m_options.output) + ": " + platform::errorMessage(error));
            return OutputFailed;
        }
    }
    // Half a result must not take the place of what the file held.
    if (m_exitCode != Success) {
        complain(quoted(*m_options.output) + " is left as it was");
        return m_exitCode;
    }
    if (const int error = output.commit(m_options.backup.value_or(std::string()))) {
        complain("cannot write " + quoted(*m_options.output) + ": " + replaceErrorMessage(error));
        return OutputFailed;
    }
    return Success;
}

int Run::checkOrRewrite()
{
    for (const std::string &file : m_options.files)
        visit(file);
    if (m_options.check) {
        if (m_options.files.empty())
            checkFile("-", false);
        if (!flushReport())
            return OutputFailed;
        const std::string files = std::to_string(m_files) + (m_files == 1 ? " file" : " files");
        if (m_changes == 0)
            complain("nothing would change in " + files);
        else
            complain(std::to_string(m_changes) + (m_changes == 1 ? " character" : " characters")
                     + " would change in " + std::to_string(m_changedFiles) + " of " + files);
        if (m_exitCode == InputFailed)
            m_exitCode = CheckInputFailed;
        if (m_exitCode == Success && m_changes > 0)
            m_exitCode = WouldChange;
    }
    return m_exitCode;
}

void Run::visit(const std::string &file)
{
    if (m_outputBroken)
        return;
    platform::FileStatus status;
    if (file != "-" && platform::status(file, true, status) == 0 && status.type == platform::FileType::Directory) {
        walkTree(
            file,
            [this](const std::string &path) {
                if (m_outputBroken)
                    return;
                if (m_options.check)
                    checkFile(path, true);
                else
                    rewriteFile(path, true);
            },
            [this](const std::string &path, int error) {
                complain("cannot read " + quoted(path) + ": " + platform::errorMessage(error));
                fail(InputFailed);
            });
        return;
    }
    if (m_options.check)
        checkFile(file, false);
    else
        rewriteFile(file, false);
}

bool Run::looksBinary(int handle, std::vector<unsigned char> &prefix, int &error)
{
    prefix.resize(binaryProbeSize);
    std::size_t have = 0;
    while (have < prefix.size()) {
        const long got = platform::read(handle, prefix.data() + have, prefix.size() - have, error);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        have += std::size_t(got);
    }
    prefix.resize(have);
    // UTF-16 text is full of NUL bytes; its byte-order mark tells it from binary data.
    if (byteOrderMark(prefix.data(), prefix.size()))
        return false;
    return std::find(prefix.begin(), prefix.end(), 0) != prefix.end();
}

void Run::warnIfNotUtf8(const std::string &name)
{
    if (m_text.lookedNotUtf8())
        complain("warning: " + name + " does not look like UTF-8, and what is not UTF-8 in it passes through "
                 "unchanged; if it is in another encoding, name it with --encoding= (for example --encoding=GB18030)");
}

void appendNumber(std::string &out, std::uint64_t value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

void Run::report(const std::string &name, const Change &change)
{
    if (m_outputBroken)
        return;
    if (m_options.json) {
        // The name is escaped once per file.
        if (name != m_jsonName) {
            m_jsonName = name;
            m_jsonFile.clear();
            appendJsonString(m_jsonFile, name);
        }
        const auto appendCharacter = [this](char16_t c) {
            if (c == u'"' || c == u'\\')
                m_report += '\\';
            appendUtf8(m_report, c);
        };
        m_report += "{\"file\":";
        m_report += m_jsonFile;
        m_report += ",\"line\":";
        appendNumber(m_report, change.line);
        m_report += ",\"column\":";
        appendNumber(m_report, change.column);
        m_report += ",\"from\":\"";
        appendCharacter(change.from);
        m_report += "\",\"to\":\"";
        appendCharacter(change.to);
        m_report += "\"}\n";
    } else {
        static const char hex[] = "0123456789ABCDEF";
        m_report += name;
        m_report += ':';
        appendNumber(m_report, change.line);
        m_report += ':';
        appendNumber(m_report, change.column);
        const char code[] = {':', ' ', 'U', '+', hex[change.from >> 12], hex[(change.from >> 8) & 15],
                             hex[(change.from >> 4) & 15], hex[change.from & 15], ' ', '\''};
        m_report.append(code, sizeof code);
        appendUtf8(m_report, change.from);
        m_report += "' -> '";
        appendUtf8(m_report, change.to);
        m_report += "'\n";
    }
    if (m_report.size() >= 64 * 1024)
        flushReport();
}

bool Run::flushReport()
{
    if (m_outputBroken)
        return false;
    if (!writeAll(reinterpret_cast<const unsigned char *>(m_report.data()), m_report.size())) {
        outputFailed(errno);
        m_outputBroken = true;
        return false;
    }
    m_report.clear();
    return true;
}

void Run::checkFile(const std::string &file, bool walked)
{
    const bool standardInput = file == "-";
    const std::string shown = standardInput ? m_options.stdinName.value_or("-") : file;
    const std::string name = standardInput ? std::string("standard input") : quoted(file);
    int handle = platform::standardInput();
    if (!standardInput) {
        if (const int error = platform::openForReading(file, handle)) {
            complain("cannot open " + name + ": " + platform::errorMessage(error));
            fail(InputFailed);
            return;
        }
    }
    std::vector<unsigned char> prefix;
    int error = 0;
    if (walked && looksBinary(handle, prefix, error)) {
        platform::close(handle);
        return;
    }
    StreamResult result;
    if (error != 0) {
        result = {StreamResult::ReadFailed, error};
    } else {
        const std::uint64_t before = m_changes;
        result = m_text.check(
            Reader(handle, &prefix),
            [&](const Change &change) {
                ++m_changes;
                report(shown, change);
                if (m_outputBroken)
                    m_pipeline.stop();
            },
            false);
        ++m_files;
        m_changedFiles += m_changes > before ? 1 : 0;
    }
    if (!standardInput)
        platform::close(handle);
    warnIfNotUtf8(name);
    if (result.status == StreamResult::ReadFailed) {
        complain("cannot read " + name + ": " + m_text.failure(result.error));
        fail(InputFailed);
    }
}

void Run::rewriteFile(const std::string &file, bool walked)
{
    const std::string name = quoted(file);
    // Renaming over a device or a pipe would replace it with a plain file.
    platform::FileStatus status;
    if (platform::status(file, true, status) == 0 && status.type != platform::FileType::File) {
        complain("cannot rewrite " + name + ": not a regular file");
        fail(InputFailed);
        return;
    }
    int handle = -1;
    if (const int error = platform::openForReading(file, handle)) {
        complain("cannot open " + name + ": " + platform::errorMessage(error));
        fail(InputFailed);
        return;
    }
    std::vector<unsigned char> prefix;
    int error = 0;
    if (walked && looksBinary(handle, prefix, error)) {
        platform::close(handle);
        return;
    }
    bool changes = false;
    StreamResult result{StreamResult::ReadFailed, error};
    if (error == 0)
        result = m_text.check(Reader(handle, &prefix), [&](const Change &) { changes = true; }, true);
    platform::close(handle);
    warnIfNotUtf8(name);
    if (result.status == StreamResult::ReadFailed) {
        complain("cannot read " + name + ": " + m_text.failure(result.error));
        fail(InputFailed);
        return;
    }
    if (!changes)
        return;

    ReplacingFile output;
    if (const int openError = output.open(file)) {
        complain("cannot rewrite " + name + ": " + replaceErrorMessage(openError));
        fail(OutputFailed);
        return;
    }
    if (const int openError = platform::openForReading(output.target(), handle)) {
        complain("cannot open " + name + ": " + platform::errorMessage(openError));
        fail(InputFailed);
        return;
    }
    const int target = output.handle();
    result = m_text.convert(Reader(handle), [target](const unsigned char *data, std::size_t size) {
        errno = platform::writeAll(target, data, size);
        return errno == 0;
    });
    platform::close(handle);
    if (result.status == StreamResult::ReadFailed) {
        complain("cannot read " + name + ": " + m_text.failure(result.error) + "; it is left as it was");
        fail(InputFailed);
        return;
    }
    int writeError = result.status == StreamResult::WriteFailed ? result.error : 0;
    if (writeError == 0)
        writeError = output.commit(m_options.backup.value_or(std::string()));
    if (writeError != 0) {
        complain("cannot rewrite " + name + ": " + replaceErrorMessage(writeError) + "; it is left as it was");
        fail(OutputFailed);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // A closed pipe must come back as a failed write, not end the process.
    platform::ignoreBrokenPipeSignal();
    std::set_new_handler(outOfMemory);

    Options options;
    if (const auto error = parseArguments(argc, argv, options))
        return *error;
    if (options.help)
        return printText(helpText);
    if (options.version)
        return printText((std::string("morvik-convert ") + morvik::version + "\n").c_str());

    const UnitMapping mapping = makeMapping(*options.direction, options.selection);
    std::optional<Run> maybeRun;
    try {
        maybeRun.emplace(options, mapping);
    } catch (const std::invalid_argument &error) {
        // An encoding that iconv does not know, or no iconv at all.
        return usageError(std::string("option '--encoding': ") + error.what());
    }
    Run &run = *maybeRun;
    int exitCode;
    if (options.check || options.inPlace)
        exitCode = run.checkOrRewrite();
    else if (options.output)
        exitCode = run.convertToFile();
    else
        exitCode = run.convertToStandardOutput();
    if (exitCode == OutputFailed)
        return exitCode;
    // Some file systems report a failed write only when the file is closed.
    if (const int error = platform::closeStandardOutput())
        return outputFailed(error);
    return exitCode;
}
