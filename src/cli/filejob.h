#pragma once

#include "changeformat.h"
#include "convert.h"
#include "fileoutcome.h"
#include "filesettings.h"
#include "options.h"
#include "replacefile.h"
#include "skipcounts.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Checking or rewriting one file, as a job that may run on any thread: everything it
// would print goes into its FileOutcome. Each thread has a FileJob of its own, since a
// TextStream converts one input at a time; it keeps one for each FileSettings it meets.
namespace morvik::cli {

class FileJob
{
public:
    // Called while a file's report grows: may print what the outcome holds so far and
    // empty it, when the files before it are done. Returns false once output failed.
    using Spill = std::function<bool(FileOutcome &outcome)>;

    explicit FileJob(const Arguments &options);

    // file is "-" for standard input; walked says that a walk found it (binary files
    // are left out of walks); settings are what applies to it (SettingsLookup, whose
    // encodings are known to be good).
    FileOutcome check(const std::string &file, bool walked, const FileSettings &settings, const Spill &spill);
    // With pending, a file that changes is left written but not yet in place: the
    // caller finishes it with commit(), which may run on another thread.
    FileOutcome rewrite(const std::string &file, bool walked, const FileSettings &settings,
                        std::unique_ptr<files::ReplacingFile> *pending = nullptr);
    // With --verbose, a line for standard error.
    void note(FileOutcome &outcome, const std::string &message) const;
    // Flushes the new file to disk and renames it over file (unless a stop signal
    // came), recording the result in outcome.
    void commit(files::ReplacingFile &output, const std::string &file, FileOutcome &outcome) const;

private:
    bool openInput(const std::string &file, const std::string &name, int &handle, FileOutcome &outcome);
    bool looksBinary(int handle, std::vector<unsigned char> &prefix, int &error);
    void warnIfNotUtf8(const std::string &name, FileOutcome &outcome);
    void failed(FileOutcome &outcome, int code, const std::string &message);
    void cannotRead(FileOutcome &outcome, const std::string &name, const std::string &why);
    void skip(FileOutcome &outcome, const std::string &file, SkipCounts::Reason reason) const;
    void leaveNotText(FileOutcome &outcome, const std::string &file, const std::string &name, bool walked);
    void diff(const std::string &file, const std::string &name, bool walked, FileOutcome &outcome);
    std::string failure(int error) const;
    void use(const FileSettings &settings);

    const Arguments &m_options;
    std::map<const FileSettings *, std::unique_ptr<TextStream>> m_streams;
    TextStream *m_text = nullptr; // the stream of the file at hand
    const FileSettings *m_settings = nullptr;
    ChangeFormat m_format;
};

} // namespace morvik::cli
