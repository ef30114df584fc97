#pragma once

#include "engine/position.h"
#include "rules/mapping.h"
#include "syntax/markdownoutline.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A Markdown text converted whole: only its plain text converts, and never so that its
// structure changes. The text is parsed; each convertible character converts unless it
// is an escaped one, a backslash that would escape, or a blank that would become
// indentation or a line break. The result is parsed again, and in every top-level
// block whose shape changed (a '＊' that became emphasis, a '＃' a heading), the
// characters likeliest to be syntax are left as they are, then all but letters and
// digits, then all, until every block has its original shape.
namespace morvik::converter {

class MarkdownRun
{
public:
    MarkdownRun(const Mapping &mapping, unsigned protection);

    // The converted text.
    std::string convert(std::string_view text) const;
    // Calls onChange for every change that convert() makes, counted by position (its
    // unit and the file's encoding, started for this input); stops when stop turns
    // true or, with firstOnly, after the first.
    void check(std::string_view text, PositionCounter position, const ChangeFunction &onChange, bool firstOnly,
               const bool *stop = nullptr) const;

    // Whole inputs through a stream: read to their end, at most maxMarkdownSize bytes
    // (EFBIG beyond).
    StreamResult convert(const ReadFunction &read, const WriteFunction &write) const;
    StreamResult check(const ReadFunction &read, PositionCounter position, const ChangeFunction &onChange,
                       bool firstOnly, const bool *stop) const;

private:
    struct Plan;
    Plan plan(std::string_view text, std::string *converted) const;
    static bool leaves(std::string_view text, std::size_t offset, std::size_t length, std::u16string_view from,
                       std::u16string_view to, unsigned stage) noexcept;
    template <class OnEdit>
    void forEachEdit(std::string_view text, const Plan &plan, const OnEdit &onEdit) const;
    std::string apply(std::string_view text, const Plan &plan) const;

    Mapping m_mapping;
    unsigned m_protection;
    bool m_unitsOnly; // each unit converts on its own, as the mapping's table says
};

} // namespace morvik::converter
