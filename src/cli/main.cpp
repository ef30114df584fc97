// morvik-convert: the width conversion as a command-line filter.
//
// File names and data are bytes, so the arguments are read as they come and the files
// through the platform layer: nothing is decoded that does not need to be, and every
// failure keeps its error code for the message.

#include "changeformat.h"
#include "convert.h"
#include "diagnostics.h"
#include "encodingtally.h"
#include "morvikversion.h"
#include "options.h"
#include "os.h"
#include "replacefile.h"
#include "skipcounts.h"
#include "unifieddiff.h"
#include "walk.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace morvik;
using namespace morvik::cli;
using namespace morvik::files;

bool writeAll(const unsigned char *data, std::size_t size)
{
    const int error = os::writeAll(os::standardOutput(), data, size);
    errno = error;
    return error == 0;
}

int outputFailed(int error)
{
    // A reader that has gone away wants no more output, and no message either.
    if (!os::isBrokenPipe(error))
        complain("cannot write to standard output: " + os::errorMessage(error));
    return OutputFailed;
}

int printText(const char *text)
{
    if (!writeAll(reinterpret_cast<const unsigned char *>(text), std::strlen(text)))
        return outputFailed(errno);
    return Success;
}

// Called by operator new when memory runs out: reports it and ends the process with
// its own status. Nothing here could recover from std::bad_alloc, and unwinding would
// only run more code that may allocate.
[[noreturn]] void outOfMemory()
{
    static const char message[] = "morvik-convert: out of memory\n";
    os::writeAll(os::standardError(), reinterpret_cast<const unsigned char *>(message), sizeof message - 1);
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
        const long got = os::read(m_handle, buffer, size, error);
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

class Run
{
public:
    explicit Run(const Arguments &options)
        : m_options(options)
        , m_text(options.conversion, options.encoding, options.outputEncoding)
        , m_format(options.json)
    {
        m_walkRules.ignoreFiles = !options.noIgnore;
        m_walkRules.hidden = options.hidden;
        m_walkRules.include = options.include;
        m_walkRules.exclude = options.exclude;
        m_walkRules.backupSuffix = options.backup.value_or(std::string());
    }

    int convertToStandardOutput();
    int convertToFile();
    int checkOrRewrite();
    void summariseEncodings() const;

private:
    bool convertInput(const std::string &file, const WriteFunction &write, int &writeError);
    bool openInput(const std::string &file, const std::string &name, int &handle);
    void visit(const std::string &file);
    void checkFile(const std::string &file, bool walked);
    void rewriteFile(const std::string &file, bool walked);
    void report(const std::string &name, const Change &change);
    bool flushReport();
    bool looksBinary(int handle, std::vector<unsigned char> &prefix, int &error);
    void warnIfNotUtf8(const std::string &name);
    void fail(int code) { m_exitCode = std::max(m_exitCode, code); }
    void cannotRead(const std::string &name, const std::string &why);
    void skip(const std::string &file, SkipCounts::Reason reason);
    bool notText(const StreamResult &result) const;
    void refuseNotText(const std::string &name);
    void note(const std::string &message) const;
    bool diffFile(const std::string &file, const std::string &name, bool walked);
    void finishCheckedFile(const std::string &shown, std::uint64_t changes);
    std::string failure(int error) const { return m_text.encodingFailure().value_or(os::errorMessage(error)); }

    const Arguments &m_options;
    TextStream m_text;
    int m_exitCode = Success;
    bool m_outputBroken = false;
    bool m_holdReport = false;
    std::string m_report;
    ChangeFormat m_format;
    std::uint64_t m_files = 0;
    std::uint64_t m_changedFiles = 0;
    std::uint64_t m_changes = 0;
    std::uint64_t m_unreadable = 0;
    WalkRules m_walkRules;
    SkipCounts m_skips;
    bool m_warnedNoIgnoreRules = false;
    std::uint64_t m_notUtf8Files = 0;
    EncodingTally m_encodings;
};

// One line on standard error with --verbose.
void Run::note(const std::string &message) const
{
    if (m_options.verbose)
        complain(message);
}

void Run::cannotRead(const std::string &name, const std::string &why)
{
    complain("cannot read " + name + ": " + why);
    ++m_unreadable;
    fail(InputFailed);
}

void Run::skip(const std::string &file, SkipCounts::Reason reason)
{
    m_skips.add(reason);
    note("skipped " + quoted(file) + ": " + SkipCounts::name(reason));
}

// An input that ended because it is not valid text in its encoding (text was required),
// rather than because a character could not be written.
bool Run::notText(const StreamResult &result) const
{
    return result.status == StreamResult::ReadFailed && result.error == EILSEQ && !m_text.failedToEncode();
}

void Run::refuseNotText(const std::string &name)
{
    complain(name + " is not text, so it is left as it was: " + m_text.encodingFailure().value_or("invalid bytes"));
    fail(InputFailed);
}

// One input, a FILE or standard input for "-", converted through write: the pipeline
// that reading from other encodings wraps. A failed open or read is reported here and
// the run goes on; returns false when a write failed, with its error.
bool Run::convertInput(const std::string &file, const WriteFunction &write, int &writeError)
{
    const bool standardInput = file == "-";
    const std::string name = standardInput ? std::string("standard input") : quoted(file);
    int handle = os::standardInput();
    if (!standardInput && !openInput(file, name, handle))
        return true;
    if (!standardInput && m_text.mayFailToEncode()) {
        // Nothing of a file that cannot be converted is written: it is converted
        // once without writing first.
        const StreamResult dryRun = m_text.convert(Reader(handle), [](const unsigned char *, std::size_t) { return true; });
        os::close(handle);
        const int error = dryRun.status == StreamResult::Done ? os::openForReading(file, handle) : dryRun.error;
        if (error != 0 && m_text.failedToEncode()) {
            complain("cannot write " + name + ": " + failure(error));
            fail(InputFailed);
            return true;
        }
        if (error != 0) {
            if (m_options.output && notText(dryRun))
                refuseNotText(name);
            else
                cannotRead(name, failure(error));
            return true;
        }
    }
    const StreamResult result = standardInput && m_text.mayFailToEncode()
                                    ? m_text.convertSpooled(Reader(handle), write)
                                    : m_text.convert(Reader(handle), write);
    if (!standardInput)
        os::close(handle);
    if (result.status == StreamResult::WriteFailed) {
        writeError = result.error;
        return false;
    }
    warnIfNotUtf8(name);
    if (result.status == StreamResult::ReadFailed) {
        if (m_text.failedToEncode()) {
            complain("cannot write " + name + ": " + failure(result.error));
            fail(InputFailed);
        } else if (m_options.output && notText(result)) {
            refuseNotText(name);
        } else {
            cannotRead(name, failure(result.error));
        }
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
        errno = os::writeAll(target, data, size);
        return errno == 0;
    };
    m_text.setRequireText(true);
    for (const std::string &file : files) {
        int error = 0;
        if (!convertInput(file, write, error)) {
            complain("cannot write " + quoted(*m_options.output) + ": " + os::errorMessage(error));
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
    if (m_options.check && m_options.files.empty())
        checkFile("-", false);
    if (m_options.check && !flushReport())
        return OutputFailed;
    const std::string unreadable = m_unreadable == 0 ? std::string()
                                   : "; " + std::to_string(m_unreadable)
                                         + (m_unreadable == 1 ? " file" : " files") + " could not be read";
    if (m_options.check || m_options.diff) {
        std::string files = std::to_string(m_files) + (m_files == 1 ? " file" : " files");
        if (m_encodings.files() > 0)
            files += ", read in " + m_encodings.describe();
        if (m_notUtf8Files > 0)
            files += "; " + std::to_string(m_notUtf8Files) + (m_notUtf8Files == 1 ? " does" : " do")
                     + " not look like UTF-8";
        if (m_options.diff)
            complain(std::to_string(m_changedFiles) + " of " + files + " would change" + unreadable);
        else if (m_changes == 0)
            complain("nothing would change in " + files + unreadable);
        else
            complain(std::to_string(m_changes) + (m_changes == 1 ? " character" : " characters")
                     + " would change in " + std::to_string(m_changedFiles) + " of " + files + unreadable);
    }
    if (m_skips.total() > 0)
        complain(m_skips.summary());
    if (m_options.check || m_options.diff) {
        if (m_exitCode == InputFailed)
            m_exitCode = CheckInputFailed;
        if (m_exitCode == Success && m_changedFiles > 0)
            m_exitCode = WouldChange;
    }
    return m_exitCode;
}

void Run::visit(const std::string &file)
{
    if (m_outputBroken)
        return;
    os::FileStatus status;
    if (file != "-" && os::status(file, true, status) == 0 && status.type == os::FileType::Directory) {
        if (m_walkRules.ignoreFiles && !IgnoreRules::available() && !m_warnedNoIgnoreRules) {
            complain("warning: this build reads no .gitignore files, so a walk takes the files they ignore; "
                     "leave files out with --exclude=GLOB");
            m_warnedNoIgnoreRules = true;
        }
        const WalkFilter filter(file, m_walkRules);
        walkTree(
            file, filter,
            [this](const std::string &path) {
                if (m_outputBroken)
                    return;
                if (m_options.check)
                    checkFile(path, true);
                else
                    rewriteFile(path, true);
            },
            [this](const std::string &path, Skip reason) {
                skip(path, reason == Skip::Ignored    ? SkipCounts::Ignored
                           : reason == Skip::Hidden   ? SkipCounts::Hidden
                           : reason == Skip::Excluded ? SkipCounts::Excluded
                                                      : SkipCounts::Backup);
            },
            [this](const std::string &path, int error) { cannotRead(quoted(path), os::errorMessage(error)); });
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
        const long got = os::read(handle, prefix.data() + have, prefix.size() - have, error);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        have += std::size_t(got);
    }
    prefix.resize(have);
    // UTF-16 text is full of NUL bytes; its byte-order mark tells it from binary data.
    if (TextStream::startsWithUtf16Mark(prefix.data(), prefix.size()))
        return false;
    return std::find(prefix.begin(), prefix.end(), 0) != prefix.end();
}

// After each input that was read: the encoding it was read in, for the summary, and
// the warning when it is not UTF-8, which names only what the detector recognised.
void Run::warnIfNotUtf8(const std::string &name)
{
    if (m_options.encoding == std::string(TextStream::detect) && !m_text.readEncoding().empty())
        m_encodings.add(m_text.readEncoding());
    if (!m_text.lookedNotUtf8())
        return;
    ++m_notUtf8Files;
    std::string hint;
    if (const auto suggestion = m_text.suggestedEncoding())
        hint = " (it looks like " + *suggestion + ": --encoding=" + *suggestion + ")";
    else if (TextStream::canDetect())
        hint = " (its encoding was not recognised)";
    complain("warning: " + name + " does not look like UTF-8, and what is not UTF-8 in it passes through "
             "unchanged; if it is in another encoding, name it with --encoding=" + hint);
}

// With --encoding=auto, what each file was read in; --check says it in its summary.
void Run::summariseEncodings() const
{
    if (m_encodings.files() > 0)
        complain(std::to_string(m_encodings.files()) + (m_encodings.files() == 1 ? " file" : " files")
                 + " read in " + m_encodings.describe());
}

void Run::report(const std::string &name, const Change &change)
{
    if (m_outputBroken)
        return;
    m_format.append(m_report, name, change);
    // A walked file's report waits for its end: the file may turn out not to be text.
    if (m_report.size() >= 64 * 1024 && !m_holdReport)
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

// Opens a FILE for reading; a failure is reported and the run goes on without it.
bool Run::openInput(const std::string &file, const std::string &name, int &handle)
{
    if (const int error = os::openForReading(file, handle)) {
        complain("cannot open " + name + ": " + os::errorMessage(error));
        ++m_unreadable;
        fail(InputFailed);
        return false;
    }
    return true;
}

void Run::checkFile(const std::string &file, bool walked)
{
    const bool standardInput = file == "-";
    const std::string shown = standardInput ? m_options.stdinName.value_or("-") : file;
    const std::string name = standardInput ? std::string("standard input") : quoted(file);
    int handle = os::standardInput();
    if (!standardInput && !openInput(file, name, handle))
        return;
    std::vector<unsigned char> prefix;
    int error = 0;
    if (walked && looksBinary(handle, prefix, error)) {
        os::close(handle);
        skip(file, SkipCounts::Binary);
        return;
    }
    StreamResult result;
    if (error != 0) {
        result = {StreamResult::ReadFailed, error};
    } else {
        // In a walk, a file that is not text is skipped with what it reported so far.
        m_text.setRequireText(walked);
        m_holdReport = walked;
        const std::size_t reportMark = m_report.size();
        const bool listing = m_options.filesWithChanges || m_options.count;
        std::uint64_t changes = 0;
        result = m_text.check(
            Reader(handle, &prefix),
            [&](const Change &change) {
                ++changes;
                if (!listing)
                    report(shown, change);
                if (m_outputBroken)
                    m_text.stop();
            },
            // A walked file is read to its end, which tells whether it is text.
            m_options.filesWithChanges && !walked);
        m_holdReport = false;
        if (walked && notText(result)) {
            m_report.resize(reportMark);
            os::close(handle);
            skip(file, SkipCounts::NotText);
            return;
        }
        finishCheckedFile(shown, changes);
    }
    if (!standardInput)
        os::close(handle);
    warnIfNotUtf8(name);
    if (result.status == StreamResult::ReadFailed)
        cannotRead(name, failure(result.error));
}

// Counts a checked file, and lists it with -l or --count.
void Run::finishCheckedFile(const std::string &shown, std::uint64_t changes)
{
    ++m_files;
    m_changes += changes;
    m_changedFiles += changes > 0 ? 1 : 0;
    if (changes > 0 && m_options.filesWithChanges)
        m_report += shown + "\n";
    else if (changes > 0 && m_options.count)
        m_report += shown + ":" + std::to_string(changes) + "\n";
    if (m_report.size() >= 64 * 1024)
        flushReport();
}

void Run::rewriteFile(const std::string &file, bool walked)
{
    const std::string name = quoted(file);
    // Renaming over a device or a pipe would replace it with a plain file.
    os::FileStatus status;
    if (os::status(file, true, status) == 0 && status.type != os::FileType::File) {
        complain("cannot rewrite " + name + ": not a regular file");
        fail(InputFailed);
        return;
    }
    int handle = -1;
    if (!openInput(file, name, handle))
        return;
    std::vector<unsigned char> prefix;
    int error = 0;
    if (walked && looksBinary(handle, prefix, error)) {
        os::close(handle);
        skip(file, SkipCounts::Binary);
        return;
    }
    // Only text is rewritten: a file with bytes that are not valid in its encoding may
    // be anything, and converting what looks like text in it would damage it.
    m_text.setRequireText(true);
    bool changes = false;
    StreamResult result{StreamResult::ReadFailed, error};
    if (error == 0)
        result = m_text.check(Reader(handle, &prefix), [&](const Change &) { changes = true; }, true);
    os::close(handle);
    warnIfNotUtf8(name);
    if (notText(result)) {
        if (walked)
            skip(file, SkipCounts::NotText);
        else
            refuseNotText(name);
        return;
    }
    if (result.status == StreamResult::ReadFailed) {
        cannotRead(name, failure(result.error));
        return;
    }
    if (m_options.diff) {
        ++m_files;
        m_changedFiles += changes && diffFile(file, name, walked) ? 1 : 0;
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
    if (const int openError = os::openForReading(output.target(), handle)) {
        complain("cannot open " + name + ": " + os::errorMessage(openError));
        ++m_unreadable;
        fail(InputFailed);
        return;
    }
    const int target = output.handle();
    result = m_text.convert(Reader(handle), [target](const unsigned char *data, std::size_t size) {
        errno = os::writeAll(target, data, size);
        return errno == 0;
    });
    os::close(handle);
    if (notText(result)) {
        if (walked)
            skip(file, SkipCounts::NotText);
        else
            refuseNotText(name);
        return;
    }
    if (result.status == StreamResult::ReadFailed) {
        if (m_text.failedToEncode()) {
            complain("cannot write " + name + ": " + failure(result.error) + "; it is left as it was");
        } else {
            complain("cannot read " + name + ": " + failure(result.error) + "; it is left as it was");
            ++m_unreadable;
        }
        fail(InputFailed);
        return;
    }
    int writeError = result.status == StreamResult::WriteFailed ? result.error : 0;
    if (writeError == 0)
        writeError = output.commit(m_options.backup.value_or(std::string()));
    if (writeError != 0) {
        complain("cannot rewrite " + name + ": " + replaceErrorMessage(writeError) + "; it is left as it was");
        fail(OutputFailed);
        return;
    }
    note("rewrote " + name);
}

// Prints what -i would write to file as a unified diff; false when nothing would
// change after all, or it could not be read again.
bool Run::diffFile(const std::string &file, const std::string &name, bool walked)
{
    int handle = -1;
    if (!openInput(file, name, handle))
        return false;
    std::string before;
    const auto reading = [&](unsigned char *buffer, std::size_t size) {
        const long got = Reader(handle)(buffer, size);
        if (got > 0)
            before.append(reinterpret_cast<const char *>(buffer), std::size_t(got));
        return got;
    };
    std::string after;
    const StreamResult result = m_text.convert(reading, [&after](const unsigned char *data, std::size_t size) {
        after.append(reinterpret_cast<const char *>(data), size);
        return true;
    });
    os::close(handle);
    if (result.status != StreamResult::Done) {
        if (notText(result) && walked) {
            --m_files;
            skip(file, SkipCounts::NotText);
            return false;
        }
        if (notText(result))
            refuseNotText(name);
        else if (m_text.failedToEncode())
            complain("cannot write " + name + ": " + failure(result.error));
        else
            cannotRead(name, failure(result.error));
        fail(InputFailed);
        return false;
    }
    const std::size_t at = m_report.size();
    appendUnifiedDiff(m_report, file, before, after);
    const bool changed = m_report.size() > at;
    flushReport();
    return changed;
}

} // namespace

int main(int argc, char **argv)
{
    // A closed pipe must come back as a failed write, not end the process.
    os::ignoreBrokenPipeSignal();
    std::set_new_handler(outOfMemory);

    Arguments options;
    if (const auto error = parseArguments(argc, argv, options))
        return *error;
    if (options.help)
        return printText(helpText().c_str());
    if (options.version)
        return printText((std::string("morvik-convert ") + morvik::version + "\n").c_str());

    std::optional<Run> maybeRun;
    try {
        maybeRun.emplace(options);
    } catch (const OptionError &error) {
        // An encoding that iconv does not know, or no iconv at all.
        return usageError(error.what());
    }
    Run &run = *maybeRun;
    int exitCode;
    if (options.check || options.inPlace || options.diff)
        exitCode = run.checkOrRewrite();
    else if (options.output)
        exitCode = run.convertToFile();
    else
        exitCode = run.convertToStandardOutput();
    if (exitCode == OutputFailed)
        return exitCode;
    if (!options.check)
        run.summariseEncodings();
    // Some file systems report a failed write only when the file is closed.
    if (const int error = os::closeStandardOutput())
        return outputFailed(error);
    return exitCode;
}
