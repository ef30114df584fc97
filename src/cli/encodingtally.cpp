#include "encodingtally.h"

#include "messages.h"

namespace morvik::cli {

void EncodingTally::add(const std::string &encoding)
{
    ++m_files;
    for (auto &count : m_counts) {
        if (count.first == encoding) {
            ++count.second;
            return;
        }
    }
    m_counts.emplace_back(encoding, 1);
}

std::string EncodingTally::summary() const
{
    // TRANSLATORS: the second %s lists encodings with their counts, as in "UTF-8 (3), CP932 (1)".
    return translatePlural("%s file read in %s", "%s files read in %s", m_files, {std::to_string(m_files), describe()});
}

std::string EncodingTally::describe() const
{
    std::string text;
    for (const auto &count : m_counts) {
        if (!text.empty())
            text += listSeparator();
        text += count.first + " (" + std::to_string(count.second) + ")";
    }
    return text;
}

} // namespace morvik::cli
