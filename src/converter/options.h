#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The values that the library's callers and its parts share: the options of a
// conversion, a change it finds, a sentence for people, and the reads and writes of a
// stream. The bottom of the library:
// this header includes none of its others, and every other may include it.
namespace morvik {

// Fills a message pattern: "%s" takes the next argument, "%2$s" the second (as a
// translation that changes their order writes them); "%%" is '%'. Anything else is
// copied as it stands.
std::string formatMessage(const char *pattern, const std::vector<std::string> &arguments);

// A sentence for people, kept as the English pattern it is made from and what goes
// into it, so that a front end with translations can show it in its user's language.
// The pattern is a string literal: a catalog looks it up as it stands.
struct Message {
    Message(const char *pattern, std::vector<std::string> arguments = {})
        : pattern(pattern)
        , arguments(std::move(arguments))
    {
    }

    // In English.
    std::string text() const { return formatMessage(pattern, arguments); }
    bool operator==(const Message &other) const { return text() == other.text(); }

    const char *pattern;
    std::vector<std::string> arguments;
};

// Fold: every character to the width Unicode prefers for it, in one pass: the
// full-width forms of ASCII and other narrow characters become those characters, the
// half-width forms (katakana, Hangul, signs) their wide characters, and a half-width
// katakana with its voiced mark one precomposed katakana.
enum class Direction { ToFull, ToHalf, Fold };

// Classes of characters, combined as bits.
enum CharacterClass : unsigned {
    Letters = 1u << 0, // A-Z, a-z and their full-width forms
    Digits = 1u << 1,  // 0-9 and their full-width forms
    Punct = 1u << 2,   // every other printable ASCII character, its full-width form, U+3002
    Space = 1u << 3,   // space and U+3000
    AllClasses = Letters | Digits | Punct | Space, // what converts by default
    // Off unless named:
    Kana = 1u << 4,    // half-width katakana, their voiced marks and U+FF61..U+FF65
    Symbols = 1u << 5, // U+FFE0..U+FFE6, U+FFE8..U+FFEE, U+FF5F, U+FF60 and their pairs
    Hangul = 1u << 6,  // half-width Hangul letters and the compatibility letters
    EveryClass = AllClasses | Kana | Symbols | Hangul,
};

enum class Period { Ideographic, FullWidth }; // what '.' becomes towards full width

enum Protection : unsigned {
    ProtectNumbers = 1u << 0, // a separator between digits takes its digit's width
    ProtectUrls = 1u << 1,    // URLs and e-mail addresses stay as they are
};

// What a Change's column counts: characters; bytes of the line in UTF-8, whatever the
// file's encoding (as Vim's quickfix list and LSP's UTF-8 positions count); or terminal
// cells, East Asian wide and full-width characters two, a tab to the next multiple of 8.
enum class ColumnUnit { Characters, Bytes, Display };

// How a text is read: as plain text, every character a candidate; as Markdown, where
// only the text of its paragraphs, headings, cells and links converts and its syntax,
// code, HTML and destinations stay; or each input by its file name (Markdown for .md,
// .markdown, .mdown, .mkd and .mkdn, text otherwise).
enum class Syntax { Text, Markdown, Auto };

struct Options {
    Direction direction = Direction::ToFull;
    unsigned classes = AllClasses;
    std::u16string keep; // never converts, in either width
    Period period = Period::Ideographic;
    unsigned protection = 0;
    // Exactly the width pairs of Unicode's character database: '.' pairs with U+FF0E
    // and U+3002 with U+FF61.
    bool unicode = false;
    ColumnUnit columns = ColumnUnit::Characters;
    Syntax syntax = Syntax::Text;
};

// One character, or sequence of characters, that changes. line and column count from
// 1, the column in the options' unit (in characters, bytes that are not valid UTF-8
// count one each but 10xxxxxx); a byte-order mark at the start is not counted. byte
// is the offset from the start of the file, from 0, mark included.
//
// Text between the directives morvik-disable and morvik-enable, and the lines that
// hold them, a line holding morvik-disable-line and the line after one holding
// morvik-disable-next-line never change, whatever surrounds the directives.
struct Change {
    std::uint64_t line = 0;
    std::uint64_t column = 0;
    std::uint64_t byte = 0;
    std::u16string from;
    std::u16string to;
};
using ChangeFunction = std::function<void(const Change &)>;

// Reads up to size bytes into buffer: the count, 0 at the end of input, or -1 with
// errno set.
using ReadFunction = std::function<long(unsigned char *buffer, std::size_t size)>;
// Writes all of data; false with errno set when that fails.
using WriteFunction = std::function<bool(const unsigned char *data, std::size_t size)>;

struct StreamResult {
    enum Status { Done, ReadFailed, WriteFailed };
    Status status = Done;
    int error = 0; // errno of the failed call; EILSEQ when the text did not fit its encoding
};

} // namespace morvik
