#include "unifieddiff.h"

#include <vector>

namespace morvik::cli {
namespace {

constexpr std::size_t context = 3;

// Whether the unit at line is a line break: LF in either byte order. In UTF-16, a
// unit read the wrong way round is U+0A00, which is no character.
bool isLineBreak(const char *unit, std::size_t size)
{
    for (std::size_t lf = 0; lf < size; lf += size - 1) {
        bool match = true;
        for (std::size_t i = 0; i < size && match; ++i)
            match = unit[i] == (i == lf ? '\n' : '\0');
        if (match)
            return true;
        if (size == 1)
            break;
    }
    return false;
}

// The lines of text, each with its line break; the last may have none. A line break is
// a whole unit of the encoding, never a byte inside another character's unit.
std::vector<std::string_view> linesOf(std::string_view text, std::size_t unit)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t at = 0; at + unit <= text.size(); at += unit) {
        if (isLineBreak(text.data() + at, unit)) {
            lines.push_back(text.substr(start, at + unit - start));
            start = at + unit;
        }
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

bool endsWithLineBreak(std::string_view line, std::size_t unit)
{
    return line.size() >= unit && line.size() % unit == 0 && isLineBreak(line.data() + line.size() - unit, unit);
}

void appendLine(std::string &out, char mark, std::string_view line, std::size_t unit)
{
    out += mark;
    out += line;
    if (!endsWithLineBreak(line, unit))
        out += "\n\\ No newline at end of file\n";
}

// "-3,4" or, for a single line, "-3".
std::string range(char mark, std::size_t first, std::size_t count)
{
    std::string text(1, mark);
    text += std::to_string(first);
    if (count != 1)
        text += "," + std::to_string(count);
    return text;
}

} // namespace

std::size_t lineBreakUnit(const std::string &encoding)
{
    std::string name;
    for (const char c : encoding) {
        if (c != '-' && c != '_')
            name += char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    const auto startsWith = [&name](const char *prefix) { return name.rfind(prefix, 0) == 0; };
    if (startsWith("UTF16") || startsWith("UCS2") || startsWith("UNICODE"))
        return 2;
    if (startsWith("UTF32") || startsWith("UCS4") || startsWith("WCHART"))
        return 4;
    return 1;
}

void appendUnifiedDiff(std::string &out, const std::string &name, std::string_view before, std::string_view after,
                       std::size_t beforeUnit, std::size_t afterUnit)
{
    const std::vector<std::string_view> old = linesOf(before, beforeUnit);
    const std::vector<std::string_view> now = linesOf(after, afterUnit);
    const std::size_t lineCount = old.size();
    if (now.size() != lineCount || before == after)
        return;
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < lineCount; ++i) {
        if (old[i] != now[i])
            changed.push_back(i);
    }
    out += "--- " + name + "\n+++ " + name + "\n";
    for (std::size_t k = 0; k < changed.size();) {
        // A hunk takes every change whose context touches the one before.
        std::size_t last = k;
        while (last + 1 < changed.size() && changed[last + 1] - changed[last] <= 2 * context + 1)
            ++last;
        const std::size_t first = changed[k] >= context ? changed[k] - context : 0;
        const std::size_t end = std::min(lineCount, changed[last] + context + 1);
        out += "@@ " + range('-', first + 1, end - first) + " " + range('+', first + 1, end - first) + " @@\n";
        for (std::size_t i = first; i < end;) {
            if (old[i] == now[i]) {
                appendLine(out, ' ', old[i], beforeUnit);
                ++i;
                continue;
            }
            // A run of changed lines: all the old ones, then all the new ones.
            std::size_t runEnd = i;
            while (runEnd < end && old[runEnd] != now[runEnd])
                ++runEnd;
            for (std::size_t j = i; j < runEnd; ++j)
                appendLine(out, '-', old[j], beforeUnit);
            for (std::size_t j = i; j < runEnd; ++j)
                appendLine(out, '+', now[j], afterUnit);
            i = runEnd;
        }
        k = last + 1;
    }
}

} // namespace morvik::cli
