#pragma once

#include "filejob.h"
#include "filesettings.h"
#include "jobpool.h"
#include "options.h"
#include "reportcollector.h"
#include "walk.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// --check and --in-place over files and trees: the walk hands each file to a job,
// on the pool's threads when there is more than one job, and the collector prints
// what they found in walk order.
namespace morvik::cli {

class TreeRun
{
public:
    // Throws OptionError for an encoding that iconv does not know.
    explicit TreeRun(const Arguments &options);
    ~TreeRun();

    // The exit status.
    int run();

private:
    // A file to check or rewrite with its settings, or what the walk reports instead.
    struct Entry {
        std::string file;
        bool walked = false;
        const FileSettings *settings = nullptr;
        std::optional<FileOutcome> outcome;
    };
    // Every file and its settings are known before anything is converted, so that a
    // wrong settings file anywhere stops the run before it changes a thing.
    void collect(const std::string &file);
    void add(const std::string &file, bool walked);
    void submit(const Entry &entry);
    FileOutcome runJob(FileJob &job, const Entry &entry, std::size_t slot);
    void runRewrite(FileJob &job, const Entry &entry, std::size_t slot);
    bool stopping() const;
    // A slot of its own for what the walk itself reports, in walk order.
    void report(FileOutcome outcome);
    int finish();
    void summarise(const ReportCollector::Totals &totals) const;

    const Arguments &m_options;
    SettingsLookup m_settings;
    std::vector<Entry> m_entries;
    files::WalkRules m_walkRules;
    bool m_warnedNoIgnoreRules = false;
    FileJob m_mainJob; // for standard input and for -j 1, on the main thread
    ReportCollector m_collector;
    std::vector<std::unique_ptr<FileJob>> m_jobs; // one per thread, made there when first needed
    std::optional<JobPool> m_pool;
    // With -i and several jobs: threads that flush and rename what the jobs wrote, so
    // that more flushes to disk overlap than there are jobs (waiting on the disk costs
    // no processor time).
    std::optional<JobPool> m_flushers;
};

} // namespace morvik::cli
