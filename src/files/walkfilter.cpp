#include "walkfilter.h"

#include "glob.h"
#include "os.h"

#include <algorithm>

namespace morvik::files {

WalkFilter::WalkFilter(const std::string &directory, const WalkRules &rules)
    : m_directory(directory)
    , m_rules(rules)
{
    if (rules.ignoreFiles)
        m_ignore.emplace(directory);
}

Skip WalkFilter::operator()(const std::string &relative, const std::string &name, bool isDirectory) const
{
    const auto matches = [&relative](const std::string &glob) { return globMatches(glob, relative); };
    if (isDirectory && name[0] == '.' && !m_rules.hidden)
        return Skip::Hidden;
    if (m_ignore && m_ignore->ignores(relative, isDirectory))
        return Skip::Ignored;
    if (!isDirectory && !m_rules.backupSuffix.empty() && name.size() > m_rules.backupSuffix.size()
        && name.compare(name.size() - m_rules.backupSuffix.size(), std::string::npos, m_rules.backupSuffix) == 0)
        return Skip::Backup;
    if (std::any_of(m_rules.exclude.begin(), m_rules.exclude.end(), matches))
        return Skip::Excluded;
    if (!isDirectory && !m_rules.include.empty() && std::none_of(m_rules.include.begin(), m_rules.include.end(), matches))
        return Skip::Excluded;
    if (m_rules.excluded && m_rules.excluded(os::joinPath(m_directory, relative), isDirectory))
        return Skip::Excluded;
    return Skip::None;
}

const char *skipName(Skip skip) noexcept
{
    switch (skip) {
    case Skip::None:
        break;
    case Skip::Ignored:
        return "ignored";
    case Skip::Hidden:
        return "hidden";
    case Skip::Excluded:
        return "excluded";
    case Skip::Backup:
        return "backup";
    }
    return "";
}

} // namespace morvik::files
