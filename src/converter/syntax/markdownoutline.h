#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// What a CommonMark parser (md4c, with GitHub's tables, strikethrough and permissive
// autolinks) sees in a Markdown text: where its convertible text lies, and the shape of
// each top-level block, so that a conversion can prove it changed none.
namespace morvik::converter {

// A stretch of plain text inside the top-level block numbered block: text of
// paragraphs, headings, list items, quotes, cells, emphasis, link text and image
// descriptions. Code, HTML, entities, escapes' backslashes, destinations, autolinks and
// the text of references by their own words ([label], [label][]) lie outside them.
struct TextRange {
    std::uint32_t begin;
    std::uint32_t end;
    std::uint32_t block;
};

// Where inline HTML and HTML blocks lie, for directives written as HTML comments.
struct HtmlRange {
    std::uint32_t begin;
    std::uint32_t end;
};

// Maps a character of plain text to what it and every width form of it share, so that
// a converted text has the shape of its original ("Ａ" and "A" are one).
using FoldFunction = char32_t (*)(char32_t c);

struct MarkdownOutline {
    std::vector<TextRange> text;        // in order, adjoining stretches joined
    std::vector<HtmlRange> html;        // in order
    std::vector<HtmlRange> autolinks;   // in order: <...>, bare URLs and addresses
    std::vector<std::uint64_t> blocks;  // the shape of each top-level block, hashed
};

// The largest text the parser takes.
constexpr std::size_t maxMarkdownSize = 0x7FFFFFFF;

// Parses text[start..] (start is past a front matter); offsets count from text's start.
// With texts false, only the blocks' shapes are filled. Plain text enters the shapes
// folded.
MarkdownOutline outlineMarkdown(std::string_view text, std::size_t start, FoldFunction fold, bool texts);

} // namespace morvik::converter
