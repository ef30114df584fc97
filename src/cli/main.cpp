// morvik-convert: the width conversion as a command-line filter.
//
// File names and data are bytes, so the arguments are read as they come and the files
// through the platform layer: nothing is decoded that does not need to be, and every
// failure keeps its error code for the message.

#include "convert.h"
#include "diagnostics.h"
#include "encodingtally.h"
#include "filesettings.h"
#include "messages.h"
#include "morvikversion.h"
#include "notutf8warning.h"
#include "options.h"
#include "os.h"
#include "reader.h"
#include "replacefile.h"
#include "standardoutput.h"
#include "textfailure.h"
#include "treerun.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace morvik;
using namespace morvik::cli;
using namespace morvik::files;

int printText(const char *text)
{
    if (!writeToStandardOutput(reinterpret_cast<const unsigned char *>(text), std::strlen(text)))
        return outputFailed(errno);
    return Success;
}

// English until the catalog is open; looked up once at start, since a lookup after
// memory has run out could need more.
char outOfMemoryMessage[256] = "morvik-convert: out of memory\n";

// Called by operator new when memory runs out: reports it and ends the process with
// its own status. Nothing here could recover from std::bad_alloc, and unwinding would
// only run more code that may allocate.
[[noreturn]] void outOfMemory()
{
    os::writeAll(os::standardError(), reinterpret_cast<const unsigned char *>(outOfMemoryMessage),
                 std::strlen(outOfMemoryMessage));
    std::_Exit(OutOfMemory);
}

// The first bytes of a file, as much as --encoding=auto looks at; false with error set
// when a read fails.
bool readHead(int handle, std::vector<unsigned char> &head, int &error)
{
    head.resize(64 * 1024);
    std::size_t have = 0;
    while (have < head.size()) {
        const long got = os::read(handle, head.data() + have, head.size() - have, error);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        have += std::size_t(got);
    }
    head.resize(have);
    return true;
}

// Converting inputs to standard output or to one file (-o).
class Run
{
public:
    explicit Run(const Arguments &options)
        : m_options(options)
        , m_settings(options)
    {
    }

    // The settings of every input, before anything is converted; false after a usage
    // error, already reported.
    bool findSettings();
    int convertToStandardOutput();
    int convertToFile();
    void summariseEncodings() const;

private:
    bool convertInput(std::size_t input, const WriteFunction &write, int &writeError);
    void use(const FileSettings &settings);
    bool openInput(const std::string &file, const std::string &name, int &handle);
    void warnIfNotUtf8(const std::string &name);
    void fail(int code) { m_exitCode = std::max(m_exitCode, code); }
    void cannotRead(const std::string &name, const std::string &why);
    void refuseNotText(const std::string &name);
    std::string failure(int error) const { return failureMessage(*m_text, error); }

    const Arguments &m_options;
    SettingsLookup m_settings;
    std::vector<std::string> m_inputs;           // the FILEs, or "-"
    std::vector<const FileSettings *> m_inputSettings;
    std::map<const FileSettings *, std::unique_ptr<TextStream>> m_streams;
    TextStream *m_text = nullptr;                // the stream of the input at hand
    const FileSettings *m_current = nullptr;
    bool m_requireText = false;
    int m_exitCode = Success;
    EncodingTally m_encodings;
};

bool Run::findSettings()
{
    m_inputs = m_options.files;
    if (m_inputs.empty())
        m_inputs.push_back("-");
    try {
        for (const std::string &file : m_inputs)
            m_inputSettings.push_back(&m_settings.forFile(file));
    } catch (const SettingsFailure &) {
        return false;
    }
    return true;
}

void Run::use(const FileSettings &settings)
{
    std::unique_ptr<TextStream> &stream = m_streams[&settings];
    if (!stream) {
        stream = std::make_unique<TextStream>(settings.conversion, settings.encoding, settings.outputEncoding);
        stream->setRequireText(m_requireText);
    }
    m_text = stream.get();
    m_current = &settings;
}

void Run::cannotRead(const std::string &name, const std::string &why)
{
    complain(translate(Message("cannot read %s: %s", {name, why})));
    fail(InputFailed);
}


void Run::refuseNotText(const std::string &name)
{
    complain(notTextMessage(*m_text, name));
    fail(InputFailed);
}

// One input, a FILE or standard input for "-", converted through write: the pipeline
// that reading from other encodings wraps. A failed open or read is reported here and
// the run goes on; returns false when a write failed, with its error.
bool Run::convertInput(std::size_t input, const WriteFunction &write, int &writeError)
{
    const std::string &file = m_inputs[input];
    use(*m_inputSettings[input]);
    const bool standardInput = file == "-";
    const std::string name = standardInput ? std::string(translate("standard input")) : quoted(file);
    if (m_options.verbose)
        complain(SettingsLookup::note(name, *m_current));
    int handle = os::standardInput();
    if (!standardInput && !openInput(file, name, handle))
        return true;
    // With --encoding=auto, what may fail depends on the encoding each file is read
    // in: its first bytes tell.
    std::vector<unsigned char> head;
    int headError = 0;
    if (!standardInput && m_text->mayFailToEncode() && !readHead(handle, head, headError)) {
        os::close(handle);
        cannotRead(name, os::errorMessage(headError));
        return true;
    }
    if (!standardInput && m_text->mayFailToEncode() && m_text->mayFailToEncode(head.data(), head.size())) {
        // Nothing of a file that cannot be converted is written: it is converted
        // once without writing first.
        const StreamResult dryRun =
            m_text->convert(Reader(handle, &head), [](const unsigned char *, std::size_t) { return true; });
        head.clear();
        os::close(handle);
        const int error = dryRun.status == StreamResult::Done ? os::openForReading(file, handle) : dryRun.error;
        if (error != 0 && m_text->failedToEncode()) {
            complain(translate(Message("cannot write %s: %s", {name, failure(error)})));
            fail(InputFailed);
            return true;
        }
        if (error != 0) {
            if (m_options.output && endedNotText(*m_text, dryRun))
                refuseNotText(name);
            else
                cannotRead(name, failure(error));
            return true;
        }
    }
    const StreamResult result = standardInput && m_text->mayFailToEncode()
                                    ? m_text->convertSpooled(Reader(handle), write)
                                    : m_text->convert(Reader(handle, &head), write);
    if (!standardInput)
        os::close(handle);
    if (result.status == StreamResult::WriteFailed) {
        writeError = result.error;
        return false;
    }
    warnIfNotUtf8(name);
    if (result.status == StreamResult::ReadFailed && os::stopSignal() == 0) {
        if (m_text->failedToEncode()) {
            complain(translate(Message("cannot write %s: %s", {name, failure(result.error)})));
            fail(InputFailed);
        } else if (m_options.output && endedNotText(*m_text, result)) {
            refuseNotText(name);
        } else {
            cannotRead(name, failure(result.error));
        }
    }
    return true;
}

int Run::convertToStandardOutput()
{
    for (std::size_t input = 0; input < m_inputs.size(); ++input) {
        int error = 0;
        if (!convertInput(input, writeToStandardOutput, error))
            return outputFailed(error);
    }
    return m_exitCode;
}

int Run::convertToFile()
{
    ReplacingFile output;
    if (const int error = output.open(*m_options.output)) {
        complain(translate(Message("cannot write %s: %s", {quoted(*m_options.output), replaceFailureMessage(error)})));
        return OutputFailed;
    }
    const Writer write(output.handle());
    m_requireText = true;
    for (std::size_t input = 0; input < m_inputs.size(); ++input) {
        int error = 0;
        if (!convertInput(input, write, error) && os::stopSignal() == 0) {
            complain(translate(Message("cannot write %s: %s", {quoted(*m_options.output), os::errorMessage(error)})));
            return OutputFailed;
        }
    }
    // Whatever a signal cut short, the output is not replaced.
    if (const int signal = os::stopSignal()) {
        complain(translate(Message("stopped by %s; %s is left as it was", {os::signalName(signal), quoted(*m_options.output)})));
        return 128 + signal;
    }
    // Half a result must not take the place of what the file held.
    if (m_exitCode != Success) {
        complain(translate(Message("%s is left as it was", {quoted(*m_options.output)})));
        return m_exitCode;
    }
    if (const int error = output.commit(m_options.backup.value_or(std::string()))) {
        complain(translate(Message("cannot write %s: %s", {quoted(*m_options.output), replaceFailureMessage(error)})));
        return OutputFailed;
    }
    return Success;
}

// After each input that was read: the encoding it was read in, for the summary, and
// the warning when it is not UTF-8.
void Run::warnIfNotUtf8(const std::string &name)
{
    if (m_current->encoding == std::string(TextStream::detect) && !m_text->readEncoding().empty())
        m_encodings.add(m_text->readEncoding());
    if (const auto warning = notUtf8Warning(*m_text, name))
        complain(*warning);
}

// With --encoding=auto, what each file was read in.
void Run::summariseEncodings() const
{
    if (m_encodings.files() > 0)
        complain(m_encodings.summary());
}

// Opens a FILE for reading; a failure is reported and the run goes on without it.
bool Run::openInput(const std::string &file, const std::string &name, int &handle)
{
    if (const int error = os::openForReading(file, handle)) {
        complain(translate(Message("cannot open %s: %s", {name, os::errorMessage(error)})));
        fail(InputFailed);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    std::set_new_handler(outOfMemory);
    setUpMessages();
    std::snprintf(outOfMemoryMessage, sizeof outOfMemoryMessage, "%s: %s\n", program, translate("out of memory"));
    // A closed pipe must come back as a failed write, not end the process.
    os::ignoreBrokenPipeSignal();

    Arguments options;
    if (const auto error = parseArguments(argc, argv, options))
        return *error;
    if (options.help)
        return printText(helpText().c_str());
    if (options.version)
        return printText((std::string("morvik-convert ") + morvik::version + "\n").c_str());

    if (options.jobs == 0)
        options.jobs = os::processorCount();
    // A run that writes files, or walks trees, ends cleanly on a signal; a plain
    // conversion to standard output has nothing to clean up.
    if (options.check || options.inPlace || options.diff || options.output)
        os::catchStopSignals();

    std::optional<Run> maybeRun;
    std::optional<TreeRun> maybeTreeRun;
    if (options.check || options.inPlace || options.diff)
        maybeTreeRun.emplace(options);
    else
        maybeRun.emplace(options);
    if (maybeRun && !maybeRun->findSettings())
        return UsageError;
    int exitCode;
    if (maybeTreeRun)
        exitCode = maybeTreeRun->run();
    else if (options.output)
        exitCode = maybeRun->convertToFile();
    else
        exitCode = maybeRun->convertToStandardOutput();
    if (exitCode == OutputFailed)
        return exitCode;
    if (maybeRun)
        maybeRun->summariseEncodings();
    // Some file systems report a failed write only when the file is closed.
    if (const int error = os::closeStandardOutput())
        return outputFailed(error);
    return exitCode;
}
