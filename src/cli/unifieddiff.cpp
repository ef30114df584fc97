#include "unifieddiff.h"

#include <vector>

namespace morvik::cli {
namespace {

constexpr std::size_t context = 3;

// The lines of text, each with its line break; the last may have none.
std::vector<std::string_view> linesOf(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::size_t size = end == std::string_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(0, size));
        text.remove_prefix(size);
    }
    return lines;
}

void appendLine(std::string &out, char mark, std::string_view line)
{
    out += mark;
    out += line;
    if (line.empty() || line.back() != '\n')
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

void appendUnifiedDiff(std::string &out, const std::string &name, std::string_view before, std::string_view after)
{
    const std::vector<std::string_view> old = linesOf(before);
    const std::vector<std::string_view> now = linesOf(after);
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
                appendLine(out, ' ', old[i]);
                ++i;
                continue;
            }
            // A run of changed lines: all the old ones, then all the new ones.
            std::size_t runEnd = i;
            while (runEnd < end && old[runEnd] != now[runEnd])
                ++runEnd;
            for (std::size_t j = i; j < runEnd; ++j)
                appendLine(out, '-', old[j]);
            for (std::size_t j = i; j < runEnd; ++j)
                appendLine(out, '+', now[j]);
            i = runEnd;
        }
        k = last + 1;
    }
}

} // namespace morvik::cli
