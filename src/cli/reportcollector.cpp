#include "reportcollector.h"

#include "diagnostics.h"
#include "jobpool.h"
#include "os.h"
#include "standardoutput.h"

#include <algorithm>
#include <cerrno>

namespace morvik::cli {

std::size_t ReportCollector::open()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_slots.emplace_back();
    return m_first + m_slots.size() - 1;
}

// Prints what outcome holds and empties it; called with the lock held, in slot order.
bool ReportCollector::print(FileOutcome &outcome)
{
    for (const std::string &message : outcome.messages)
        complain(message);
    outcome.messages.clear();
    if (m_outputBroken || outcome.report.empty())
        return !m_outputBroken;
    if (m_separatorToDrop > 0) {
        outcome.report.erase(0, m_separatorToDrop);
        m_separatorToDrop = 0;
    }
    if (!writeTextToStandardOutput(outcome.report)) {
        outputFailed(errno);
        m_outputBroken = true;
    }
    outcome.report.clear();
    return !m_outputBroken;
}

void ReportCollector::addUp(const Slot &slot)
{
    const FileOutcome &outcome = slot.outcome;
    m_totals.exitCode = std::max(m_totals.exitCode, outcome.exitCode);
    // A file that a stop signal cut short was not checked.
    const bool checked = outcome.checked && !outcome.stopped;
    m_totals.files += checked ? 1 : 0;
    m_totals.changedFiles += checked && outcome.changes > 0 ? 1 : 0;
    m_totals.changes += outcome.changes;
    m_totals.rewritten += outcome.rewritten ? 1 : 0;
    m_totals.stopped = m_totals.stopped || outcome.stopped;
    if (outcome.rewritten)
        m_totals.directories.insert(outcome.directory);
    if (outcome.skipped)
        m_totals.skips.add(*outcome.skipped);
    m_totals.unreadable += outcome.unreadable;
    m_totals.notUtf8Files += outcome.notUtf8 ? 1 : 0;
    m_totals.notText += outcome.notText ? 1 : 0;
    if (!outcome.readEncoding.empty())
        m_totals.encodings.add(outcome.readEncoding);
}

void ReportCollector::close(std::size_t slot, FileOutcome outcome)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    Slot &own = m_slots[slot - m_first];
    own.closed = true;
    own.outcome = std::move(outcome);
    bool retired = false;
    while (!m_slots.empty() && m_slots.front().closed) {
        print(m_slots.front().outcome);
        addUp(m_slots.front());
        m_slots.pop_front();
        ++m_first;
        retired = true;
    }
    if (retired)
        m_retired.notify_all();
}

bool ReportCollector::spill(std::size_t slot, FileOutcome &outcome)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (slot != m_first)
        return !m_outputBroken;
    return print(outcome);
}

void ReportCollector::waitUntilFewer(std::size_t count)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // A stop signal ends the wait: the jobs may be waiting themselves, and the run ends.
    while (!m_retired.wait_for(lock, stopCheckInterval, [&] { return m_slots.size() < count; })) {
        if (files::os::stopSignal() != 0)
            return;
    }
}

bool ReportCollector::outputBroken() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_outputBroken;
}

} // namespace morvik::cli
