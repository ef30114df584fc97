#pragma once

#include <cstdint>
#include <string>

// The files a walk left out, counted by reason, for the summary on standard error:
// "skipped 3 files: 1 binary, 2 ignored".
namespace morvik::cli {

class SkipCounts
{
public:
    // In the order the summary names them.
    enum Reason { Binary, NotText, Ignored, Hidden, Excluded, Backup, Link, Special, ReasonCount };
    static const char *name(Reason reason); // in the user's language

    void add(Reason reason) noexcept { ++m_counts[reason]; }
    std::uint64_t total() const noexcept;
    // The summary line, empty when nothing was skipped.
    std::string summary() const;

private:
    std::uint64_t m_counts[ReasonCount] = {};
};

} // namespace morvik::cli
