#include "filejob.h"

#include "diagnostics.h"
#include "messages.h"
#include "notutf8warning.h"
#include "os.h"
#include "reader.h"
#include "replacefile.h"
#include "rewritefailure.h"
#include "textfailure.h"
#include "unifieddiff.h"
#include "walk.h"

#include <algorithm>
#include <cerrno>
#include <memory>

namespace morvik::cli {

using namespace morvik::files;

namespace {

// A report is printed in pieces of about this size while its file is the next one due.
constexpr std::size_t spillSize = 64 * 1024;
// A named file's report is held longer, since a file found not to be text at its end
// is refused with no report at all; past this size it is printed all the same.
constexpr std::size_t namedReportHeld = 16 * 1024 * 1024;

} // namespace

FileJob::FileJob(const Arguments &options, RewrittenFiles *rewritten)
    : m_options(options)
    , m_rewritten(rewritten)
    , m_format(options.format)
{
}

void FileJob::use(const FileSettings &settings)
{
    std::unique_ptr<TextStream> &stream = m_streams[&settings];
    if (!stream)
        stream = std::make_unique<TextStream>(settings.conversion, settings.encoding, settings.outputEncoding);
    m_text = stream.get();
    m_settings = &settings;
}

std::string FileJob::failure(int error) const
{
    return failureMessage(*m_text, error);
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

void FileJob::cannotRead(FileOutcome &outcome, const std::string &name, const std::string &why)
{
    failed(outcome, InputFailed, translate(Message("cannot read %s: %s", {name, why})));
    ++outcome.unreadable;
}

void FileJob::note(FileOutcome &outcome, const std::string &message) const
{
    if (m_options.verbose)
        outcome.messages.push_back(message);
}

void FileJob::skip(FileOutcome &outcome, const std::string &file, SkipCounts::Reason reason) const
{
    outcome.skipped = reason;
    note(outcome, translate(Message("skipped %s: %s", {quoted(file), translate(SkipCounts::name(reason))})));
}

// A file that is not text is left as it was: a walk skips and counts it, a file named
// on the command line is an error.
void FileJob::leaveNotText(FileOutcome &outcome, const std::string &file, const std::string &name, bool walked)
{
    if (walked) {
        skip(outcome, file, SkipCounts::NotText);
    } else if (m_options.inPlace) {
        failed(outcome, InputFailed, notTextMessage(*m_text, name));
    } else if (os::stopSignal() == 0) {
        // A check or a diff refuses it as -i does, with -i's status, not as unreadable.
        outcome.messages.push_back(notTextMessage(*m_text, name));
        outcome.notText = true;
        outcome.checked = true;
    }
}

bool FileJob::openInput(const std::string &file, const std::string &name, int &handle, FileOutcome &outcome)
{
    if (const int error = os::openForReading(file, handle)) {
        failed(outcome, InputFailed, translate(Message("cannot open %s: %s", {name, os::errorMessage(error)})));
        ++outcome.unreadable;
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
    if (m_text->encodingHasNulBytes() || TextStream::startsWithUtf16Mark(prefix.data(), prefix.size()))
        return false;
    return std::find(prefix.begin(), prefix.end(), 0) != prefix.end();
}

// After each input that was read: the encoding it was read in, for the summary, and
// the warning when it is not UTF-8.
void FileJob::warnIfNotUtf8(const std::string &name, FileOutcome &outcome)
{
    if (m_settings->encoding == std::string(TextStream::detect))
        outcome.readEncoding = m_text->readEncoding();
    if (const auto warning = notUtf8Warning(*m_text, name)) {
        outcome.notUtf8 = true;
        outcome.messages.push_back(*warning);
    }
}

FileOutcome FileJob::check(const std::string &file, bool walked, const FileSettings &settings, const Spill &spill)
{
    use(settings);
    FileOutcome outcome;
    const bool standardInput = file == "-";
    const std::string shown = standardInput ? m_options.stdinName.value_or("-") : file;
    const std::string name = standardInput ? std::string(translate("standard input")) : quoted(file);
    if (!m_options.noConfig)
        note(outcome, SettingsLookup::note(name, settings));
    int handle = os::standardInput();
    if (!standardInput && !openInput(file, name, handle, outcome))
        return outcome;
    std::vector<unsigned char> prefix;
    int error = 0;
    if (walked && looksBinary(handle, prefix, error)) {
        os::close(handle);
        skip(outcome, file, SkipCounts::Binary);
        return outcome;
    }
    StreamResult result;
    if (error != 0) {
        result = {StreamResult::ReadFailed, error};
    } else {
        // Only text is checked, as only text is rewritten: a file that is not text is
        // skipped in a walk and refused when named, with nothing reported, so its report
        // waits for its end (or, when named, until it is very large).
        m_text->setRequireText(!standardInput);
        const std::size_t heldSize = standardInput ? spillSize : namedReportHeld;
        m_text->setInputName(standardInput ? m_options.stdinName.value_or("") : file);
        const bool listing = m_options.filesWithChanges || m_options.count;
        bool outputBroken = false;
        result = m_text->check(
            Reader(handle, &prefix),
            [&](const Change &change) {
                if (outputBroken)
                    return;
                ++outcome.changes;
                if (listing)
                    return;
                m_format.append(outcome.report, shown, change);
                if (!walked && outcome.report.size() >= heldSize && !spill(outcome)) {
                    outputBroken = true;
                    m_text->stop();
                }
            },
            // A file is read to its end, which tells whether it is text.
            m_options.filesWithChanges && standardInput);
        if (!standardInput && endedNotText(*m_text, result)) {
            os::close(handle);
            outcome.report.clear();
            outcome.changes = 0;
            if (!walked)
                warnIfNotUtf8(name, outcome);
            leaveNotText(outcome, file, name, walked);
            return outcome;
        }
        outcome.checked = true;
        if (outcome.changes > 0 && m_options.filesWithChanges)
            outcome.report += shownName(shown) + "\n";
        else if (outcome.changes > 0 && m_options.count)
            outcome.report += shownName(shown) + ":" + std::to_string(outcome.changes) + "\n";
    }
    if (!standardInput)
        os::close(handle);
    warnIfNotUtf8(name, outcome);
    if (result.status == StreamResult::ReadFailed) {
        // A change that the encoding cannot hold was read well enough: the file could
        // be read, but not converted.
        if (m_text->failedToEncode())
            failed(outcome, InputFailed, translate(Message("cannot convert %s: %s", {name, failure(result.error)})));
        else
            cannotRead(outcome, name, failure(result.error));
    }
    return outcome;
}

std::string FileJob::notRegularFile(const std::string &name) const
{
    return translate(Message(m_options.diff ? "cannot diff %s: not a regular file" : "cannot rewrite %s: not a regular file",
                             {name}));
}

// Opens a file to rewrite by its name in its directory, never through a link put in its
// place.
bool FileJob::openToRewrite(FoundFile &file, const std::string &name, int &handle, os::FileStatus &read,
                            FileOutcome &outcome)
{
    if (!file.directory) {
        // Renaming over a device or a pipe would replace it with a plain file.
        os::FileStatus status;
        int error = os::status(file.path, true, status) == 0 && status.type != os::FileType::File
                        ? int(os::notRegularFileError)
                        : locateFile(file.path, file.directory, file.name);
        if (error == ReplacingFile::danglingLink)
            error = ENOENT;
        if (error == os::notRegularFileError) {
            failed(outcome, InputFailed, notRegularFile(name));
            return false;
        }
        if (error != 0) {
            failed(outcome, InputFailed, translate(Message("cannot open %s: %s", {name, os::errorMessage(error)})));
            ++outcome.unreadable;
            return false;
        }
    }
    int error = os::openForReadingIn(*file.directory, file.name, handle);
    if (error == 0 && (error = os::fileStatus(handle, read)) != 0)
        os::close(handle);
    if (error == os::notRegularFileError) {
        failed(outcome, InputFailed, notRegularFile(name));
        return false;
    }
    if (error != 0) {
        failed(outcome, InputFailed, translate(Message("cannot open %s: %s", {name, os::errorMessage(error)})));
        ++outcome.unreadable;
        return false;
    }
    return true;
}

FileOutcome FileJob::rewrite(const FoundFile &found, bool walked, const FileSettings &settings,
                             std::unique_ptr<ReplacingFile> *pending)
{
    use(settings);
    FileOutcome outcome;
    const std::string &file = found.path;
    const std::string name = quoted(file);
    if (!m_options.noConfig)
        note(outcome, SettingsLookup::note(name, settings));
    FoundFile located = found;
    int handle = -1;
    os::FileStatus read;
    if (!openToRewrite(located, name, handle, read, outcome))
        return outcome;
    std::vector<unsigned char> prefix;
    int error = 0;
    if (walked && looksBinary(handle, prefix, error)) {
        os::close(handle);
        skip(outcome, file, SkipCounts::Binary);
        return outcome;
    }
    // Only text is rewritten: a file with bytes that are not valid in its encoding may
    // be anything, and converting what looks like text in it would damage it.
    m_text->setRequireText(true);
    m_text->setInputName(file);
    bool changes = false;
    StreamResult result{StreamResult::ReadFailed, error};
    if (error == 0)
        result = m_text->check(Reader(handle, &prefix), [&](const Change &) { changes = true; }, true);
    warnIfNotUtf8(name, outcome);
    if (endedNotText(*m_text, result)) {
        os::close(handle);
        leaveNotText(outcome, file, name, walked);
        return outcome;
    }
    if (result.status == StreamResult::ReadFailed) {
        os::close(handle);
        cannotRead(outcome, name, failure(result.error));
        return outcome;
    }
    if (m_options.diff) {
        os::close(handle);
        outcome.checked = true;
        if (changes)
            diff(file, name, walked, outcome);
        return outcome;
    }
    if (!changes) {
        os::close(handle);
        return outcome;
    }

    auto output = std::make_unique<ReplacingFile>();
    output->mayReplaceReadOnly(m_options.force);
    int openError = output->openIn(located.directory, located.name);
    // The name must still lead to the file that was read.
    if (openError == 0 && (!output->original() || !os::unchanged(*output->original(), read)))
        openError = ReplacingFile::changed;
    if (openError == 0)
        openError = os::rewind(handle);
    if (openError != 0) {
        os::close(handle);
        output->abandon();
        const int code = openError == ReplacingFile::changed || openError == ReplacingFile::readOnly ? InputFailed
                                                                                                      : OutputFailed;
        if (openError == ReplacingFile::readOnly)
            failed(outcome, code, translate(Message("%s is read-only; left as it is (--force replaces it)", {name})));
        else
            failed(outcome, code, rewriteFailure(*output, openError, name, N_("cannot rewrite %s: %s")));
        return outcome;
    }
    output->expect(read);
    result = m_text->convert(Reader(handle), Writer(output->handle()));
    os::close(handle);
    if (endedNotText(*m_text, result)) {
        leaveNotText(outcome, file, name, walked);
        return outcome;
    }
    if (result.status == StreamResult::ReadFailed) {
        if (m_text->failedToEncode()) {
            failed(outcome, InputFailed,
                   translate(Message("cannot write %s: %s; it is left as it was", {name, failure(result.error)})));
        } else {
            failed(outcome, InputFailed,
                   translate(Message("cannot read %s: %s; it is left as it was", {name, failure(result.error)})));
            ++outcome.unreadable;
        }
        return outcome;
    }
    if (result.status == StreamResult::WriteFailed) {
        failed(outcome, OutputFailed,
               translate(Message("cannot rewrite %s: %s; it is left as it was", {name, replaceFailureMessage(result.error)})));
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
        outcome.messages.push_back(rewriteFailure(output, error, name, N_("cannot rewrite %s: %s; it is left as it was"),
                                                  m_options.backup ? quoted(file + *m_options.backup) : std::string()));
        // A file that changed meanwhile was read and left whole: a failure of the
        // input, as a file that cannot be read.
        outcome.exitCode = std::max(outcome.exitCode, int(error == ReplacingFile::changed ? InputFailed : OutputFailed));
        return;
    }
    outcome.rewritten = true;
    outcome.directory = output.directory().path();
    // The new file is the run's too: reached again by another name, it is not
    // rewritten a second time.
    if (m_rewritten)
        m_rewritten->claim(output.replacement());
    if (!output.keptOwner())
        outcome.messages.push_back(
            translate(Message("warning: %s is rewritten, but its owner and group could not be kept", {name})));
    // The other names of a file with several still lead to its old content.
    if (output.original() && output.original()->links > 1)
        outcome.messages.push_back(translate(
            Message("%s had %s links; this name now has its own file", {name, std::to_string(output.original()->links)})));
    note(outcome, translate(Message("rewrote %s", {name})));
}

// What -i would write to file, as a unified diff in the outcome's report.
void FileJob::diff(const std::string &file, const std::string &name, bool walked, FileOutcome &outcome)
{
    int handle = -1;
    if (!openInput(file, name, handle, outcome))
        return;
    std::string before;
    Reader reader(handle);
    const auto reading = [&](unsigned char *buffer, std::size_t size) {
        const long got = reader(buffer, size);
        if (got > 0)
            before.append(reinterpret_cast<const char *>(buffer), std::size_t(got));
        return got;
    };
    std::string after;
    const StreamResult result = m_text->convert(reading, [&after](const unsigned char *data, std::size_t size) {
        after.append(reinterpret_cast<const char *>(data), size);
        return true;
    });
    os::close(handle);
    if (result.status != StreamResult::Done) {
        if (endedNotText(*m_text, result)) {
            outcome.checked = outcome.checked && !walked;
            leaveNotText(outcome, file, name, walked);
        } else if (m_text->failedToEncode()) {
            failed(outcome, InputFailed, translate(Message("cannot write %s: %s", {name, failure(result.error)})));
        } else {
            cannotRead(outcome, name, failure(result.error));
        }
        return;
    }
    const std::size_t readUnit = lineBreakUnit(m_text->readEncoding());
    const std::size_t writtenUnit =
        m_options.outputEncoding ? lineBreakUnit(*m_options.outputEncoding) : readUnit;
    appendUnifiedDiff(outcome.report, shownName(file), before, after, readUnit, writtenUnit);
    outcome.changes = outcome.report.empty() ? 0 : 1;
}

} // namespace morvik::cli
