#include "filejob.h"

#include "os.h"
#include "reader.h"
#include "replacefile.h"
#include "walk.h"

#include <algorithm>
#include <cerrno>
#include <memory>

namespace morvik::cli {

using namespace morvik::files;

namespace {

std::string quoted(const std::string &file)
{
    return "'" + file + "'";
}

// A report is printed in pieces of about this size while its file is the next one due.
constexpr std::size_t spillSize = 64 * 1024;

} // namespace

FileJob::FileJob(const Arguments &options)
    : m_options(options)
    , m_text(options.conversion, options.encoding)
    , m_format(options.json)
{
}

std::string FileJob::failure(int error) const
{
    return m_text.encodingFailure().value_or(os::errorMessage(error));
}

// Records a failure; after a stop signal, failures are what the signal caused and
// only the stop is reported.
void FileJob::failed(FileOutcome &outcome, int code, const std::string &message)
{
    if (os::stopSignal() != 0) {
        outcome.stopped = true;
        return;
    }
    outcome.messages.push_back(message);
    outcome.exitCode = std::max(outcome.exitCode, code);
}

bool FileJob::openInput(const std::string &file, const std::string &name, int &handle, FileOutcome &outcome)
{
    if (const int error = os::openForReading(file, handle)) {
        failed(outcome, InputFailed, "cannot open " + name + ": " + os::errorMessage(error));
        return false;
    }
    return true;
}

bool FileJob::looksBinary(int handle, std::vector<unsigned char> &prefix, int &error)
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
    // UTF-16 text is full of NUL bytes; its byte-order mark tells it from binary data,
    // and so does an encoding whose text holds them.
    if (m_text.encodingHasNulBytes() || TextStream::startsWithUtf16Mark(prefix.data(), prefix.size()))
        return false;
    return std::find(prefix.begin(), prefix.end(), 0) != prefix.end();
}

void FileJob::warnIfNotUtf8(const std::string &name, FileOutcome &outcome)
{
    if (m_text.lookedNotUtf8())
        outcome.messages.push_back(
            "warning: " + name + " does not look like UTF-8, and what is not UTF-8 in it passes through "
            "unchanged; if it is in another encoding, name it with --encoding= (for example --encoding=GB18030)");
}

FileOutcome FileJob::check(const std::string &file, bool walked, const Spill &spill)
{
    FileOutcome outcome;
    const bool standardInput = file == "-";
    const std::string shown = standardInput ? m_options.stdinName.value_or("-") : file;
    const std::string name = standardInput ? std::string("standard input") : quoted(file);
    int handle = os::standardInput();
    if (!standardInput && !openInput(file, name, handle, outcome))
        return outcome;
    std::vector<unsigned char> prefix;
    int error = 0;
    if (walked && looksBinary(handle, prefix, error)) {
        os::close(handle);
        return outcome;
    }
    StreamResult result;
    if (error != 0) {
        result = {StreamResult::ReadFailed, error};
    } else {
        bool outputBroken = false;
        result = m_text.check(
            Reader(handle, &prefix),
            [&](const Change &change) {
                if (outputBroken)
                    return;
                ++outcome.changes;
                m_format.append(outcome.report, shown, change);
                if (outcome.report.size() >= spillSize && !spill(outcome)) {
                    outputBroken = true;
                    m_text.stop();
                }
            },
            false);
        outcome.checked = true;
    }
    if (!standardInput)
        os::close(handle);
    warnIfNotUtf8(name, outcome);
    if (result.status == StreamResult::ReadFailed)
        failed(outcome, InputFailed, "cannot read " + name + ": " + failure(result.error));
    return outcome;
}

FileOutcome FileJob::rewrite(const std::string &file, bool walked, std::unique_ptr<ReplacingFile> *pending)
{
    FileOutcome outcome;
    const std::string name = quoted(file);
    // Renaming over a device or a pipe would replace it with a plain file.
    os::FileStatus status;
    if (os::status(file, true, status) == 0 && status.type != os::FileType::File) {
        failed(outcome, InputFailed, "cannot rewrite " + name + ": not a regular file");
        return outcome;
    }
    int handle = -1;
    if (!openInput(file, name, handle, outcome))
        return outcome;
    std::vector<unsigned char> prefix;
    int error = 0;
    if (walked && looksBinary(handle, prefix, error)) {
        os::close(handle);
        return outcome;
    }
    bool changes = false;
    StreamResult result{StreamResult::ReadFailed, error};
    if (error == 0)
        result = m_text.check(Reader(handle, &prefix), [&](const Change &) { changes = true; }, true);
    os::close(handle);
    warnIfNotUtf8(name, outcome);
    if (result.status == StreamResult::ReadFailed) {
        failed(outcome, InputFailed, "cannot read " + name + ": " + failure(result.error));
        return outcome;
    }
    if (!changes)
        return outcome;

    auto output = std::make_unique<ReplacingFile>();
    if (const int openError = output->open(file)) {
        failed(outcome, OutputFailed, "cannot rewrite " + name + ": " + replaceErrorMessage(openError));
        return outcome;
    }
    if (const int openError = os::openForReading(output->target(), handle)) {
        failed(outcome, InputFailed, "cannot open " + name + ": " + os::errorMessage(openError));
        return outcome;
    }
    result = m_text.convert(Reader(handle), Writer(output->handle()));
    os::close(handle);
    if (result.status == StreamResult::ReadFailed) {
        failed(outcome, InputFailed, "cannot read " + name + ": " + failure(result.error) + "; it is left as it was");
        return outcome;
    }
    if (result.status == StreamResult::WriteFailed) {
        failed(outcome, OutputFailed,
               "cannot rewrite " + name + ": " + replaceErrorMessage(result.error) + "; it is left as it was");
        return outcome;
    }
    if (pending) {
        *pending = std::move(output);
        return outcome;
    }
    commit(*output, file, outcome);
    return outcome;
}

void FileJob::commit(ReplacingFile &output, const std::string &file, FileOutcome &outcome) const
{
    const std::string name = quoted(file);
    // The last moment to stop: after the rename the file is new, before it old.
    if (os::stopSignal() != 0) {
        outcome.stopped = true;
        return;
    }
    if (const int error = output.commit(m_options.backup.value_or(std::string()), false)) {
        if (os::stopSignal() != 0) {
            outcome.stopped = true;
            return;
        }
        outcome.messages.push_back("cannot rewrite " + name + ": " + replaceErrorMessage(error) + "; it is left as it was");
        outcome.exitCode = std::max(outcome.exitCode, int(OutputFailed));
        return;
    }
    outcome.rewritten = true;
    outcome.directory = os::directoryOf(output.target());
    if (!output.keptOwner())
        outcome.messages.push_back("warning: " + name + " is rewritten, but its owner and group could not be kept");
}

} // namespace morvik::cli
