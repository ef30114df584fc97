#include "skipcounts.h"

namespace morvik::cli {

const char *SkipCounts::name(Reason reason) noexcept
{
    static const char *const names[ReasonCount] = {"binary", "not text", "ignored", "hidden", "excluded", "backup"};
    return names[reason];
}

std::uint64_t SkipCounts::total() const noexcept
{
    std::uint64_t total = 0;
    for (const std::uint64_t count : m_counts)
        total += count;
    return total;
}

std::string SkipCounts::summary() const
{
    const std::uint64_t all = total();
    if (all == 0)
        return std::string();
    std::string text = "skipped " + std::to_string(all) + (all == 1 ? " file" : " files");
    const char *separator = ": ";
    for (int reason = 0; reason < ReasonCount; ++reason) {
        if (m_counts[reason] == 0)
            continue;
        text += separator + std::to_string(m_counts[reason]) + " " + name(Reason(reason));
        separator = ", ";
    }
    return text;
}

} // namespace morvik::cli
