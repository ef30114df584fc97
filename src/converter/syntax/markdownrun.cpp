#include "syntax/markdownrun.h"

#include "engine/characterfilter.h"
#include "engine/utf8.h"
#include "syntax/commentdirectives.h"
#include "syntax/frontmatter.h"
#include "syntax/widthfold.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace morvik::converter {

namespace {

// How far the fallback goes in a block whose shape a conversion changed.
enum Stage : std::uint8_t {
    AsPlanned,
    LeaveLikelySyntax, // blanks and \ ` * _ ~ [ ] ! < > | # &
    LeaveAllButLetters, // every character but ASCII letters and digits and their forms
    LeaveEverything,
};

constexpr int maxRounds = 6;

std::size_t utf8Length(std::u16string_view units) noexcept
{
    std::size_t n = 0;
    for (const char16_t c : units)
        n += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    return n;
}

bool isAsciiPunct(char32_t c) noexcept
{
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

bool isAsciiAlnum(char32_t c) noexcept
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isBlank(char32_t c) noexcept
{
    return c == U' ' || c == U'\t' || c == 0x3000;
}

// The character at text[at], folded; 0 at either end.
char32_t foldedAt(std::string_view text, std::size_t at) noexcept
{
    if (at >= text.size())
        return 0;
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const utf8::Sequence s = utf8::decode(p + at, p + text.size());
    return s.length == 0 ? char32_t(0xFFFD) : foldWidth(s.value);
}

// Whether only blanks stand between text[at] and the start of its line, or between
// text[end] and its end: where a space would be indentation or a line break.
bool atLineEdge(std::string_view text, std::size_t at, std::size_t end) noexcept
{
    constexpr std::size_t far = 64;
    bool edge = true;
    for (std::size_t i = at, seen = 0; i > 0 && edge; --i, ++seen) {
        const unsigned char c = static_cast<unsigned char>(text[i - 1]);
        if (c == '\n')
            return true;
        edge = seen < far && (c == ' ' || c == '\t' || c == 0xE3 || c == 0x80);
    }
    if (edge)
        return true;
    for (std::size_t i = end, seen = 0; i < text.size(); ++i, ++seen) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || c == '\r')
            return true;
        if (seen >= far || !(c == ' ' || c == '\t' || c == 0xE3 || c == 0x80))
            return false;
    }
    return true;
}

bool escaped(std::string_view text, std::size_t at) noexcept
{
    std::size_t backslashes = 0;
    while (at > backslashes && text[at - backslashes - 1] == '\\')
        ++backslashes;
    return backslashes % 2 == 1;
}

// The ASCII side of a change: what it becomes towards half width, what it was
// towards full width; 0 when neither side is ASCII.
char32_t asciiSide(std::u16string_view from, std::u16string_view to) noexcept
{
    for (const std::u16string_view side : {to, from}) {
        if (side.size() == 1 && side[0] < 0x80)
            return side[0];
    }
    return 0;
}

} // namespace

struct MarkdownRun::Plan {
    std::size_t start = 0; // after a byte-order mark and front matter
    MarkdownOutline outline;
    std::vector<std::pair<std::size_t, std::size_t>> leftLines;
    // The words that hold autolinks, with a blank either side: what stands beside an
    // autolink decides where it starts and ends (a bare URL needs a space before it,
    // and gives back closing punctuation after it).
    std::vector<std::pair<std::size_t, std::size_t>> autolinkWords;
    std::vector<std::uint8_t> stage; // each top-level block's
};

MarkdownRun::MarkdownRun(const Mapping &mapping, unsigned protection)
    : m_mapping(mapping)
    , m_protection(protection)
    , m_unitsOnly(protection == 0 && !mapping.hasSequences())
{
}

// Whether a change at text[offset] of length bytes is left as it stands.
bool MarkdownRun::leaves(std::string_view text, std::size_t offset, std::size_t length, std::u16string_view from,
                         std::u16string_view to, unsigned stage) noexcept
{
    // What is escaped stays escaped, and what is not stays so.
    if (from.size() == 1 && isAsciiPunct(from[0]) && escaped(text, offset))
        return true;
    if (to == u"\\" && isAsciiPunct(foldedAt(text, offset + length)))
        return true;
    if (to.size() == 1 && (to[0] == u' ' || to[0] == u'\t') && atLineEdge(text, offset, offset + length))
        return true;
    if (stage == AsPlanned)
        return false;
    const char32_t ascii = asciiSide(from, to);
    if (isBlank(ascii) || (ascii && std::strchr("\\`*_~[]!<>|#&", char(ascii))))
        return true;
    return stage >= LeaveAllButLetters && !isAsciiAlnum(ascii);
}

template <class OnEdit>
void MarkdownRun::forEachEdit(std::string_view text, const Plan &plan, const OnEdit &onEdit) const
{
    const auto *data = reinterpret_cast<const unsigned char *>(text.data());
    std::size_t left = 0;
    // Lines that directives leave alone, which the ranges meet in order.
    const auto leftAlone = [&](std::size_t offset) {
        while (left < plan.leftLines.size() && plan.leftLines[left].second <= offset)
            ++left;
        return left < plan.leftLines.size() && plan.leftLines[left].first <= offset;
    };
    std::size_t autolink = 0;
    const auto besideAutolink = [&](std::size_t offset) {
        const auto &words = plan.autolinkWords;
        while (autolink < words.size() && words[autolink].second <= offset)
            ++autolink;
        return autolink < words.size() && words[autolink].first <= offset;
    };
    std::optional<CharacterFilter> filter;
    if (!m_unitsOnly) {
        filter.emplace(m_mapping, m_protection);
        filter->position().setUnit(ColumnUnit::Bytes);
    }
    const UnitMapping &units = m_mapping.units();
    for (const TextRange &range : plan.outline.text) {
        const unsigned stage = plan.stage[range.block];
        if (stage == LeaveEverything)
            continue;
        const auto edit = [&](std::size_t offset, std::size_t length, std::u16string_view from, std::u16string_view to) {
            if (!leftAlone(offset) && !besideAutolink(offset) && !leaves(text, offset, length, from, to, stage))
                onEdit(offset, length, from, to);
        };
        if (filter) {
            filter->reset();
            filter->process(data + range.begin, range.end - range.begin, true, nullptr, [&](const Change &change) {
                edit(range.begin + change.byte, utf8Length(change.from), change.from, change.to);
            });
            continue;
        }
        // Each unit on its own: the mapping's table, without the filter's pieces.
        const unsigned char *end = data + range.end;
        for (const unsigned char *p = data + range.begin; p < end;) {
            if (*p < 0x80) {
                const char16_t from = *p;
                const char16_t to = units(from);
                if (to != from)
                    edit(std::size_t(p - data), 1, std::u16string_view(&from, 1), std::u16string_view(&to, 1));
                ++p;
                continue;
            }
            const utf8::Sequence sequence = utf8::decode(p, end);
            if (sequence.length == 0) {
                ++p;
                continue;
            }
            if (sequence.value < 0x10000) {
                const auto from = char16_t(sequence.value);
                const char16_t to = units(from);
                if (to != from)
                    edit(std::size_t(p - data), sequence.length, std::u16string_view(&from, 1),
                         std::u16string_view(&to, 1));
            }
            p += sequence.length;
        }
    }
}

std::string MarkdownRun::apply(std::string_view text, const Plan &plan) const
{
    // A character takes at most three times its bytes (ASCII to full width).
    std::string out(3 * text.size(), '\0');
    char *to = out.data();
    std::size_t copied = 0;
    forEachEdit(text, plan, [&](std::size_t offset, std::size_t length, std::u16string_view, std::u16string_view units) {
        std::memcpy(to, text.data() + copied, offset - copied);
        to += offset - copied;
        for (const char16_t c : units) {
            if (c < 0x80) {
                *to++ = char(c);
            } else if (c < 0x800) {
                *to++ = char(0xC0 | (c >> 6));
                *to++ = char(0x80 | (c & 0x3F));
            } else {
                *to++ = char(0xE0 | (c >> 12));
                *to++ = char(0x80 | ((c >> 6) & 0x3F));
                *to++ = char(0x80 | (c & 0x3F));
            }
        }
        copied = offset + length;
    });
    std::memcpy(to, text.data() + copied, text.size() - copied);
    to += text.size() - copied;
    out.resize(std::size_t(to - out.data()));
    return out;
}

namespace {

std::vector<std::pair<std::size_t, std::size_t>> autolinkWords(std::string_view text, const std::vector<HtmlRange> &links)
{
    constexpr std::size_t far = 64;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::vector<std::pair<std::size_t, std::size_t>> words;
    for (const HtmlRange &link : links) {
        std::size_t begin = link.begin;
        while (begin > 0 && link.begin - begin < far && !blank(text[begin - 1]))
            --begin;
        begin = begin > 0 ? begin - 1 : 0;
        std::size_t end = link.end;
        while (end < text.size() && end - link.end < far && !blank(text[end]))
            ++end;
        end = std::min(text.size(), end + 1);
        if (!words.empty() && words.back().second >= begin)
            words.back().second = std::max(words.back().second, end);
        else
            words.emplace_back(begin, end);
    }
    return words;
}

// The top-level blocks whose shape differs, by their numbers in before.
std::vector<std::size_t> changedBlocks(const std::vector<std::uint64_t> &before, const std::vector<std::uint64_t> &after)
{
    std::vector<std::size_t> changed;
    if (before.size() == after.size()) {
        for (std::size_t i = 0; i < before.size(); ++i) {
            if (before[i] != after[i])
                changed.push_back(i);
        }
        return changed;
    }
    // Blocks that merged or split: everything between the equal ends, and one block
    // either side of it.
    const std::size_t shorter = std::min(before.size(), after.size());
    std::size_t prefix = 0;
    while (prefix < shorter && before[prefix] == after[prefix])
        ++prefix;
    std::size_t suffix = 0;
    while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    const std::size_t first = prefix > 0 ? prefix - 1 : 0;
    const std::size_t last = std::min(before.size(), before.size() - suffix + 1);
    for (std::size_t i = first; i < last; ++i)
        changed.push_back(i);
    return changed;
}

} // namespace

MarkdownRun::Plan MarkdownRun::plan(std::string_view text, std::string *converted) const
{
    Plan plan;
    if (text.size() >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0)
        plan.start = 3;
    plan.start = frontMatterEnd(text, plan.start);
    plan.outline = outlineMarkdown(text, plan.start, foldWidth, true);
    plan.leftLines = linesLeftByComments(text, plan.outline.html);
    plan.autolinkWords = autolinkWords(text, plan.outline.autolinks);
    plan.stage.assign(plan.outline.blocks.size(), AsPlanned);
    for (int round = 0;; ++round) {
        std::string result = apply(text, plan);
        if (result == text) {
            if (converted)
                *converted = std::move(result);
            return plan;
        }
        const std::vector<std::uint64_t> after = outlineMarkdown(result, plan.start, foldWidth, false).blocks;
        const std::vector<std::size_t> changed = changedBlocks(plan.outline.blocks, after);
        if (changed.empty()) {
            if (converted)
                *converted = std::move(result);
            return plan;
        }
        for (const std::size_t block : changed)
            plan.stage[block] = std::min<std::uint8_t>(plan.stage[block] + 1, LeaveEverything);
        // A change that reaches across blocks (a new reference definition) is not
        // found block by block: in the end, nothing converts.
        if (round + 1 >= maxRounds)
            std::fill(plan.stage.begin(), plan.stage.end(), LeaveEverything);
    }
}

std::string MarkdownRun::convert(std::string_view text) const
{
    std::string converted;
    plan(text, &converted);
    return converted;
}

void MarkdownRun::check(std::string_view text, PositionCounter position, const ChangeFunction &onChange,
                        bool firstOnly, const bool *stop) const
{
    const Plan found = plan(text, nullptr);
    const auto *data = reinterpret_cast<const unsigned char *>(text.data());
    std::size_t counted = 0;
    bool done = false;
    forEachEdit(text, found, [&](std::size_t offset, std::size_t, std::u16string_view from, std::u16string_view to) {
        if (done)
            return;
        position.advance(data + counted, data + offset);
        counted = offset;
        if (onChange)
            onChange({position.line(), position.column(), position.byte(), std::u16string(from), std::u16string(to)});
        done = firstOnly || (stop && *stop);
    });
}

namespace {

// Reads a whole input; false with errno set when a read fails or it is too large.
bool readWhole(const ReadFunction &read, std::string &text)
{
    constexpr std::size_t chunk = 256 * 1024;
    for (;;) {
        const std::size_t at = text.size();
        if (at > maxMarkdownSize) {
            errno = EFBIG;
            return false;
        }
        if (text.capacity() < at + chunk)
            text.reserve(std::max(2 * text.capacity(), at + chunk));
        text.resize(at + chunk);
        const long got = read(reinterpret_cast<unsigned char *>(text.data()) + at, chunk);
        if (got < 0) {
            text.resize(at);
            return false;
        }
        text.resize(at + std::size_t(got));
        if (got == 0)
            return true;
    }
}

} // namespace

StreamResult MarkdownRun::convert(const ReadFunction &read, const WriteFunction &write) const
{
    std::string text;
    if (!readWhole(read, text)) {
        // What was read is written as it was: there is no telling its structure.
        const int error = errno;
        if (error != EFBIG && !text.empty() && !write(reinterpret_cast<const unsigned char *>(text.data()), text.size()))
            return {StreamResult::WriteFailed, errno};
        return {StreamResult::ReadFailed, error};
    }
    const std::string converted = convert(text);
    if (!converted.empty() && !write(reinterpret_cast<const unsigned char *>(converted.data()), converted.size()))
        return {StreamResult::WriteFailed, errno};
    return {};
}

StreamResult MarkdownRun::check(const ReadFunction &read, PositionCounter position, const ChangeFunction &onChange,
                                bool firstOnly, const bool *stop) const
{
    std::string text;
    if (!readWhole(read, text))
        return {StreamResult::ReadFailed, errno};
    check(text, position, onChange, firstOnly, stop);
    return {};
}

} // namespace morvik::converter
