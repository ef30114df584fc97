#include "skipcounts.h"

#include "messages.h"

namespace morvik::cli {

const char *SkipCounts::name(Reason reason)
{
    static const char *const names[ReasonCount] = {N_("binary"), N_("not text"), N_("ignored"),
                                                   N_("hidden"), N_("excluded"), N_("backup")};
    return translate(names[reason]);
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
    std::string reasons;
    for (int reason = 0; reason < ReasonCount; ++reason) {
        if (m_counts[reason] == 0)
            continue;
        if (!reasons.empty())
            reasons += listSeparator();
        // TRANSLATORS: how many files a walk skipped for one reason, as in "3 binary".
        reasons += formatMessage(translate("%s %s"), {std::to_string(m_counts[reason]), name(Reason(reason))});
    }
    // TRANSLATORS: the second %s lists the reasons, as in "3 binary, 2 hidden".
    return translatePlural("skipped %s file: %s", "skipped %s files: %s", all, {std::to_string(all), reasons});
}

} // namespace morvik::cli
