#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// How many files were read in each encoding, for the summary of a run that detects
// each file's own.
namespace morvik::cli {

class EncodingTally
{
public:
    void add(const std::string &encoding);
    std::uint64_t files() const noexcept { return m_files; }
    // "UTF-8 (3), GB18030 (1)", in the order the encodings first came.
    std::string describe() const;
    // "4 files read in UTF-8 (3), GB18030 (1)", in the user's language.
    std::string summary() const;

private:
    std::vector<std::pair<std::string, std::uint64_t>> m_counts;
    std::uint64_t m_files = 0;
};

} // namespace morvik::cli
