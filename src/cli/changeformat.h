#pragma once

#include "convert.h"
#include "options.h"

#include <string>

namespace morvik::cli {

// How check mode reports a change: "FILE:LINE:COLUMN: U+XXXX 'a' -> 'b'" as editors and
// CI read it, one JSON object a line, or the CI formats of ciformats.h.
class ChangeFormat
{
public:
    explicit ChangeFormat(ReportFormat format)
        : m_format(format)
    {
    }

    void append(std::string &out, const std::string &file, const Change &change);

private:
    ReportFormat m_format;
    // A file's name is escaped for JSON once, not once per change.
    std::string m_jsonName;
    std::string m_jsonFile;
    // And for text, where a name with control characters is quoted.
    std::string m_textName;
    std::string m_textShown;
};

} // namespace morvik::cli
