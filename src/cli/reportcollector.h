#pragma once

#include "encodingtally.h"
#include "fileoutcome.h"
#include "skipcounts.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>

// Prints what the jobs of a run found in the order their files were given, whatever
// order the jobs end in: each file has a slot, taken in walk order, and a slot is
// printed once every slot before it is.
namespace morvik::cli {

class ReportCollector
{
public:
    // A new slot, after every slot taken so far.
    std::size_t open();
    // Fills a slot and prints every slot that is now due.
    void close(std::size_t slot, FileOutcome outcome);
    // From a job whose report grows: prints and empties what outcome holds when its
    // slot is the next one due, so that a file with many changes does not pile up.
    // Returns false once standard output has failed.
    bool spill(std::size_t slot, FileOutcome &outcome);
    // Waits until fewer than count slots are open or waiting, or a stop signal came.
    void waitUntilFewer(std::size_t count);

    // Each report's items start with a separator of this size, which the first item
    // printed in the run goes without (the results of one SARIF document).
    void dropFirstSeparator(std::size_t size) { m_separatorToDrop = size; }

    // Set once a write to standard output failed (the failure already reported).
    bool outputBroken() const;

    struct Totals {
        int exitCode = 0;
        std::uint64_t files = 0;        // checked
        std::uint64_t changedFiles = 0; // checked, with changes
        std::uint64_t changes = 0;
        std::uint64_t rewritten = 0;
        bool stopped = false;           // some file was cut short by a stop signal
        std::set<std::string> directories; // where files were renamed
        SkipCounts skips;
        std::uint64_t unreadable = 0;
        std::uint64_t notUtf8Files = 0;
        std::uint64_t notText = 0;         // named files refused as not text
        EncodingTally encodings;
    };
    // Call when every slot is closed.
    const Totals &totals() const { return m_totals; }

private:
    struct Slot {
        bool closed = false;
        FileOutcome outcome;
    };
    bool print(FileOutcome &outcome);
    void addUp(const Slot &slot);

    mutable std::mutex m_mutex;
    std::condition_variable m_retired;
    std::deque<Slot> m_slots;  // from m_first on
    std::size_t m_first = 0;   // the slot due next
    bool m_outputBroken = false;
    std::size_t m_separatorToDrop = 0;
    Totals m_totals;
};

} // namespace morvik::cli
