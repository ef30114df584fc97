#include "treerun.h"

#include "diagnostics.h"
#include "messages.h"
#include "os.h"
#include "walk.h"

namespace morvik::cli {

using namespace morvik::files;

namespace {

// On a disk, eight flushes at once took less than half the time of two (-i on the
// manual pages of bench/cli/trees.sh).
constexpr unsigned flushThreads = 8;

// "1 file", "3 files", in the user's language.
std::string fileCount(std::uint64_t n)
{
    return translatePlural("%s file", "%s files", n, {std::to_string(n)});
}

} // namespace

TreeRun::TreeRun(const Arguments &options)
    : m_options(options)
    , m_settings(options)
    , m_mainJob(options)
{
    m_walkRules.excluded = [this](const std::string &path, bool isDirectory) {
        return m_settings.excludes(path, isDirectory);
    };
    m_walkRules.ignoreFiles = !options.noIgnore;
    m_walkRules.hidden = options.hidden;
    m_walkRules.include = options.include;
    m_walkRules.exclude = options.exclude;
    m_walkRules.backupSuffix = options.backup.value_or(std::string());
    if (options.jobs > 1) {
        m_pool.emplace(options.jobs);
        m_jobs.resize(m_pool->threads());
        // A pool that could start no thread leaves the work to the main thread.
        if (m_pool->threads() == 0)
            m_pool.reset();
    }
    if (m_pool && options.inPlace) {
        m_flushers.emplace(flushThreads);
        if (m_flushers->threads() == 0)
            m_flushers.reset();
    }
}

TreeRun::~TreeRun()
{
    m_pool.reset();
    m_flushers.reset();
}

// A rewrite on a pool thread: the job converts, a flusher puts the file in place.
void TreeRun::runRewrite(FileJob &job, const Entry &entry, std::size_t slot)
{
    if (!m_flushers || stopping()) {
        m_collector.close(slot, runJob(job, entry, slot));
        return;
    }
    std::unique_ptr<ReplacingFile> pending;
    const std::string &file = entry.file;
    FileOutcome outcome = job.rewrite(file, entry.walked, *entry.settings, &pending);
    if (!pending) {
        m_collector.close(slot, std::move(outcome));
        return;
    }
    // The job outlives the flusher's work: both pools end before the jobs do.
    auto work = std::make_shared<std::pair<std::unique_ptr<ReplacingFile>, FileOutcome>>(std::move(pending),
                                                                                         std::move(outcome));
    m_flushers->post([this, &job, work, file, slot](unsigned) {
        job.commit(*work->first, file, work->second);
        work->first.reset();
        m_collector.close(slot, std::move(work->second));
    });
}

bool TreeRun::stopping() const
{
    return os::stopSignal() != 0 || m_collector.outputBroken();
}

FileOutcome TreeRun::runJob(FileJob &job, const Entry &entry, std::size_t slot)
{
    if (stopping()) {
        FileOutcome outcome;
        outcome.stopped = os::stopSignal() != 0;
        return outcome;
    }
    if (!m_options.check)
        return job.rewrite(entry.file, entry.walked, *entry.settings);
    return job.check(entry.file, entry.walked, *entry.settings,
                     [this, slot](FileOutcome &outcome) { return m_collector.spill(slot, outcome); });
}

void TreeRun::submit(const Entry &entry)
{
    if (stopping())
        return;
    const std::size_t slot = m_collector.open();
    // Standard input is read by the main thread, which a stop signal interrupts.
    if (!m_pool || entry.file == "-") {
        m_collector.close(slot, runJob(m_mainJob, entry, slot));
        return;
    }
    // Entries stay where they are until the run ends.
    m_pool->post([this, &entry, slot](unsigned thread) {
        std::unique_ptr<FileJob> &job = m_jobs[thread];
        if (!job)
            job = std::make_unique<FileJob>(m_options);
        if (m_options.inPlace)
            runRewrite(*job, entry, slot);
        else
            m_collector.close(slot, runJob(*job, entry, slot));
    });
    // The walk stays a little ahead of the jobs, and no further.
    m_collector.waitUntilFewer(8 * std::size_t(m_pool->threads()) + 8);
}

void TreeRun::report(FileOutcome outcome)
{
    m_collector.close(m_collector.open(), std::move(outcome));
}

void TreeRun::collect(const std::string &file)
{
    os::FileStatus status;
    if (file != "-" && os::status(file, true, status) == 0 && status.type == os::FileType::Directory) {
        if (m_walkRules.ignoreFiles && !IgnoreRules::available() && !m_warnedNoIgnoreRules) {
            FileOutcome warning;
            warning.messages.push_back(translate("warning: this build reads no .gitignore files, so a walk takes "
                                                 "the files they ignore; leave files out with --exclude=GLOB"));
            m_entries.push_back({file, false, nullptr, std::move(warning)});
            m_warnedNoIgnoreRules = true;
        }
        const WalkFilter filter(file, m_walkRules);
        walkTree(
            file, filter, [this](const std::string &path) { add(path, true); },
            [this](const std::string &path, Skip reason) {
                FileOutcome outcome;
                outcome.skipped = reason == Skip::Ignored    ? SkipCounts::Ignored
                                  : reason == Skip::Hidden   ? SkipCounts::Hidden
                                  : reason == Skip::Excluded ? SkipCounts::Excluded
                                                             : SkipCounts::Backup;
                if (m_options.verbose)
                    outcome.messages.push_back(
                        translate(Message("skipped %s: %s", {quoted(path), SkipCounts::name(*outcome.skipped)})));
                m_entries.push_back({path, true, nullptr, std::move(outcome)});
            },
            [this](const std::string &path, int error) {
                FileOutcome outcome;
                outcome.messages.push_back(translate(Message("cannot read %s: %s", {quoted(path), os::errorMessage(error)})));
                outcome.exitCode = InputFailed;
                outcome.unreadable = 1;
                m_entries.push_back({path, true, nullptr, std::move(outcome)});
            });
        return;
    }
    // The settings leave out a FILE named on the command line too, as pre-commit names them.
    if (file != "-" && m_settings.excludes(file, false)) {
        FileOutcome outcome;
        outcome.skipped = SkipCounts::Excluded;
        if (m_options.verbose)
            outcome.messages.push_back(translate(Message("skipped %s: %s", {quoted(file), SkipCounts::name(*outcome.skipped)})));
        m_entries.push_back({file, false, nullptr, std::move(outcome)});
        return;
    }
    add(file, false);
}

void TreeRun::add(const std::string &file, bool walked)
{
    m_entries.push_back({file, walked, &m_settings.forFile(file), std::nullopt});
}



int TreeRun::run()
{
    try {
        for (const std::string &file : m_options.files) {
            if (os::stopSignal() != 0)
                break;
            collect(file);
        }
        if (m_options.check && m_options.files.empty())
            add("-", false);
    } catch (const SettingsFailure &) {
        return UsageError;
    }
    for (Entry &entry : m_entries) {
        if (stopping())
            break;
        if (entry.outcome)
            report(std::move(*entry.outcome));
        else
            submit(entry);
    }
    return finish();
}

int TreeRun::finish()
{
    if (m_pool)
        m_pool->wait();
    if (m_flushers)
        m_flushers->wait();
    const ReportCollector::Totals &totals = m_collector.totals();
    // The renames are kept on the disk before the run reports them done.
    for (const std::string &directory : totals.directories)
        os::flushDirectory(directory);
    if (m_collector.outputBroken())
        return OutputFailed;
    if (const int signal = os::stopSignal()) {
        const std::string name = os::signalName(signal);
        if (m_options.check || m_options.diff)
            complain(translatePlural("stopped by %s after checking %s file", "stopped by %s after checking %s files",
                                     totals.files, {name, std::to_string(totals.files)}));
        else
            complain(translatePlural("stopped by %s after rewriting %s file; every other file is left as it was",
                                     "stopped by %s after rewriting %s files; every other file is left as it was",
                                     totals.rewritten, {name, std::to_string(totals.rewritten)}));
        return 128 + signal;
    }
    summarise(totals);
    int exitCode = totals.exitCode;
    if (m_options.check || m_options.diff) {
        if (exitCode == InputFailed)
            exitCode = CheckInputFailed;
        if (exitCode == Success && totals.changedFiles > 0)
            exitCode = WouldChange;
    }
    // With --encoding=auto, what each file was read in (a check says it in its summary).
    if (!m_options.check && totals.encodings.files() > 0)
        complain(totals.encodings.summary());
    return exitCode;
}

void TreeRun::summarise(const ReportCollector::Totals &totals) const
{
    const std::string unreadable =
        totals.unreadable == 0 ? std::string()
                               : translatePlural("; %s file could not be read", "; %s files could not be read",
                                                 totals.unreadable, {std::to_string(totals.unreadable)});
    if (m_options.check || m_options.diff) {
        std::string files = fileCount(totals.files);
        if (totals.encodings.files() > 0)
            files += formatMessage(translate(", read in %s"), {totals.encodings.describe()});
        if (totals.notUtf8Files > 0)
            files += translatePlural("; %s does not look like UTF-8", "; %s do not look like UTF-8",
                                     totals.notUtf8Files, {std::to_string(totals.notUtf8Files)});
        const std::string changed = std::to_string(totals.changedFiles);
        // TRANSLATORS: "3 of 10 files would change"; the second %s is a count of files
        // and what was found in them.
        if (m_options.diff)
            complain(formatMessage(translate("%s of %s would change"), {changed, files}) + unreadable);
        else if (totals.changes == 0)
            complain(formatMessage(translate("nothing would change in %s"), {files}) + unreadable);
        else
            complain(translatePlural("%s character would change in %s of %s", "%s characters would change in %s of %s",
                                     totals.changes, {std::to_string(totals.changes), changed, files})
                     + unreadable);
    }
    if (totals.skips.total() > 0)
        complain(totals.skips.summary());
}

} // namespace morvik::cli
