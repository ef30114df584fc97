#include "syntax/markdownoutline.h"

#include "engine/utf8.h"
#include "syntax/widthfold.h"

#include <md4c.h>

#include <cstring>
#include <string>

namespace morvik::converter {

namespace {

constexpr unsigned dialect = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_PERMISSIVEAUTOLINKS;

class Hash
{
public:
    void add(const void *data, std::size_t size) noexcept
    {
        const auto *p = static_cast<const unsigned char *>(data);
        for (std::size_t i = 0; i < size; ++i)
            m_value = (m_value ^ p[i]) * 0x100000001B3ull;
    }
    void add(unsigned value) noexcept { add(&value, sizeof value); }
    std::uint64_t value() const noexcept { return m_value; }

private:
    std::uint64_t m_value = 0xCBF29CE484222325ull;
};

struct LinkFrame {
    std::size_t firstRange; // the first of its texts in the outline
    std::size_t begin;      // where its text starts, when it has any
};

struct Parse {
    const char *text;
    std::size_t size;
    FoldFunction fold;
    bool texts;
    MarkdownOutline outline;
    Hash hash;
    int depth = 0;
    bool inNormalText = false; // the last event was plain text: the next joins it
    std::size_t lastEnd = 0;   // where the last text read from the document ends
    std::vector<LinkFrame> links;

    bool inDocument(const MD_CHAR *p, MD_SIZE n) const noexcept
    {
        return p >= text && p + n <= text + size && n > 0;
    }
    void event(char kind, unsigned type)
    {
        inNormalText = false;
        hash.add(&kind, 1);
        hash.add(type);
    }
    void attribute(const MD_ATTRIBUTE &a)
    {
        hash.add(unsigned(a.size));
        if (a.text)
            hash.add(a.text, a.size);
    }
    void addRange(std::size_t begin, std::size_t end, bool joins)
    {
        auto &ranges = outline.text;
        const auto block = std::uint32_t(outline.blocks.size() - 1);
        if (joins && !ranges.empty() && ranges.back().end == begin)
            ranges.back().end = std::uint32_t(end);
        else
            ranges.push_back({std::uint32_t(begin), std::uint32_t(end), block});
    }
    // Whether the link or image whose text ended at lastEnd keeps it: an inline link,
    // or a reference by another label. An autolink and a reference by its own words
    // ([label], [label][]) would lose their destination if their text changed.
    bool linkTextConverts() const noexcept
    {
        std::size_t p = lastEnd;
        while (p < size && std::strchr("*_~`", text[p]) && text[p] != '\0')
            ++p;
        if (p >= size || text[p] != ']')
            return false;
        ++p;
        if (p < size && text[p] == '(')
            return true;
        return p + 1 < size && text[p] == '[' && text[p + 1] != ']';
    }
};

int enterBlock(MD_BLOCKTYPE type, void *detail, void *data)
{
    auto &parse = *static_cast<Parse *>(data);
    if (parse.depth == 1) {
        parse.outline.blocks.push_back(0);
        parse.hash = Hash();
    }
    ++parse.depth;
    if (parse.depth == 1)
        return 0;
    parse.event('B', type);
    switch (type) {
    case MD_BLOCK_H:
        parse.hash.add(static_cast<MD_BLOCK_H_DETAIL *>(detail)->level);
        break;
    case MD_BLOCK_UL: {
        const auto *d = static_cast<MD_BLOCK_UL_DETAIL *>(detail);
        parse.hash.add(unsigned(d->is_tight) * 256 + unsigned(d->mark));
        break;
    }
    case MD_BLOCK_OL: {
        const auto *d = static_cast<MD_BLOCK_OL_DETAIL *>(detail);
        parse.hash.add(d->start);
        parse.hash.add(unsigned(d->is_tight) * 256 + unsigned(d->mark_delimiter));
        break;
    }
    case MD_BLOCK_CODE: {
        const auto *d = static_cast<MD_BLOCK_CODE_DETAIL *>(detail);
        parse.hash.add(unsigned(d->fence_char));
        parse.attribute(d->info);
        break;
    }
    case MD_BLOCK_TABLE: {
        const auto *d = static_cast<MD_BLOCK_TABLE_DETAIL *>(detail);
        parse.hash.add(d->col_count);
        parse.hash.add(d->head_row_count);
        parse.hash.add(d->body_row_count);
        break;
    }
    case MD_BLOCK_TH:
    case MD_BLOCK_TD:
        parse.hash.add(unsigned(static_cast<MD_BLOCK_TD_DETAIL *>(detail)->align));
        break;
    default:
        break;
    }
    return 0;
}

int leaveBlock(MD_BLOCKTYPE type, void *, void *data)
{
    auto &parse = *static_cast<Parse *>(data);
    if (parse.depth > 1)
        parse.event('b', type);
    if (parse.depth == 2)
        parse.outline.blocks.back() = parse.hash.value();
    --parse.depth;
    return 0;
}

int enterSpan(MD_SPANTYPE type, void *detail, void *data)
{
    auto &parse = *static_cast<Parse *>(data);
    parse.event('S', type);
    if (type == MD_SPAN_A) {
        const auto *d = static_cast<MD_SPAN_A_DETAIL *>(detail);
        parse.attribute(d->href);
        parse.attribute(d->title);
    } else if (type == MD_SPAN_IMG) {
        const auto *d = static_cast<MD_SPAN_IMG_DETAIL *>(detail);
        parse.attribute(d->src);
        parse.attribute(d->title);
    }
    if (type == MD_SPAN_A || type == MD_SPAN_IMG)
        parse.links.push_back({parse.outline.text.size(), std::size_t(-1)});
    return 0;
}

int leaveSpan(MD_SPANTYPE type, void *, void *data)
{
    auto &parse = *static_cast<Parse *>(data);
    parse.event('s', type);
    if ((type == MD_SPAN_A || type == MD_SPAN_IMG) && !parse.links.empty()) {
        const LinkFrame frame = parse.links.back();
        parse.links.pop_back();
        if (!parse.linkTextConverts()) {
            parse.outline.text.resize(frame.firstRange);
            // An autolink ends where its text does; what stands beside it decides
            // where it starts and ends.
            if (parse.texts && frame.begin < parse.lastEnd && (parse.lastEnd >= parse.size || parse.text[parse.lastEnd] != ']'))
                parse.outline.autolinks.push_back({std::uint32_t(frame.begin), std::uint32_t(parse.lastEnd)});
        }
    }
    return 0;
}

// ASCII folds to itself; every character enters as one byte when its fold is ASCII
// and as four otherwise.
void hashFolded(Parse &parse, const MD_CHAR *text, MD_SIZE size)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    const auto *end = p + size;
    while (p < end) {
        const unsigned char *ascii = p;
        while (p < end && *p < 0x80)
            ++p;
        parse.hash.add(ascii, std::size_t(p - ascii));
        if (p == end)
            break;
        const utf8::Sequence s = utf8::decode(p, end);
        if (s.length == 0) {
            parse.hash.add(0xFFFFFF00u | *p);
            ++p;
            continue;
        }
        const char32_t folded = parse.fold(s.value);
        if (folded < 0x80) {
            const auto byte = static_cast<unsigned char>(folded);
            parse.hash.add(&byte, 1);
        } else if (folded != foldedAway) {
            parse.hash.add(unsigned(folded));
        }
        p += s.length;
    }
}

int onText(MD_TEXTTYPE type, const MD_CHAR *text, MD_SIZE size, void *data)
{
    auto &parse = *static_cast<Parse *>(data);
    const bool inDocument = parse.inDocument(text, size);
    if (type == MD_TEXT_NORMAL) {
        const bool joins = parse.inNormalText;
        if (!joins) {
            parse.event('T', 0);
            parse.inNormalText = true;
        }
        hashFolded(parse, text, size);
        if (inDocument && parse.texts) {
            const auto begin = std::size_t(text - parse.text);
            parse.addRange(begin, begin + size, joins);
        }
    } else {
        parse.event('X', type);
        if (type != MD_TEXT_BR && type != MD_TEXT_SOFTBR && type != MD_TEXT_NULLCHAR)
            parse.hash.add(text, size);
        if (inDocument && type == MD_TEXT_HTML && parse.texts) {
            const auto begin = std::uint32_t(text - parse.text);
            parse.outline.html.push_back({begin, std::uint32_t(begin + size)});
        }
    }
    if (inDocument) {
        parse.lastEnd = std::size_t(text - parse.text) + size;
        if (!parse.links.empty() && parse.links.back().begin == std::size_t(-1))
            parse.links.back().begin = std::size_t(text - parse.text);
    }
    return 0;
}

} // namespace

MarkdownOutline outlineMarkdown(std::string_view text, std::size_t start, FoldFunction fold, bool texts)
{
    Parse parse{text.data(), text.size(), fold, texts, {}, {}, 0, false, 0, {}};
    MD_PARSER parser{};
    parser.flags = dialect;
    parser.enter_block = enterBlock;
    parser.leave_block = leaveBlock;
    parser.enter_span = enterSpan;
    parser.leave_span = leaveSpan;
    parser.text = onText;
    md_parse(text.data() + start, MD_SIZE(text.size() - start), &parser, &parse);
    return std::move(parse.outline);
}

} // namespace morvik::converter
