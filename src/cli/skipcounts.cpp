#include "skipcounts.h"

#include "messages.h"

#include <vector>

namespace morvik::cli {

const char *SkipCounts::name(Reason reason)
{
    static const char *const names[ReasonCount] = {N_("binary"),   N_("not text"), N_("ignored"),
                                                   N_("hidden"),   N_("excluded"), N_("backup"),
                                                   N_("symbolic link"), N_("not a regular file")};
    return translate(names[reason]);
}

namespace {

// "3 binary", "2 symbolic links": the reasons that are things take the plural.
std::string countOf(SkipCounts::Reason reason, std::uint64_t count)
{
    const std::vector<std::string> arguments{std::to_string(count)};
    if (reason == SkipCounts::Link)
        return translatePlural("%s symbolic link", "%s symbolic links", count, arguments);
    if (reason == SkipCounts::Special)
        // TRANSLATORS: pipes, sockets and devices that a walk met.
        return translatePlural("%s not a regular file", "%s not regular files", count, arguments);
    // TRANSLATORS: how many files a walk skipped for one reason, as in "3 binary".
    return formatMessage(translate("%s %s"), {arguments[0], SkipCounts::name(reason)});
}

} // namespace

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
        reasons += countOf(Reason(reason), m_counts[reason]);
    }
    // TRANSLATORS: the second %s lists the reasons, as in "3 binary, 2 hidden".
    return translatePlural("skipped %s file: %s", "skipped %s files: %s", all, {std::to_string(all), reasons});
}

} // namespace morvik::cli
