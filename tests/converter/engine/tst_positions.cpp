/*
 * Runs tables of small texts through morvik::Converter and morvik::TextStream and compares the
 * results with literal answers: positions of changes, converted text, the offset of an encoding
 * failure and the parsed column unit. A stream pulls its text through a read callback, which
 * copies the next slice, moves a captured offset and returns 0 once the text is used up. The
 * callback caps the size of a read, so that sequences and directives are cut at awkward places
 * while the expected answer stays the same. The test functions are independent of one another, and
 * main returns the result of finish() as the exit status.
 */
#include "check.h"
#include "convert.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// Where a check says a change is, in each column unit, on the fast path and the
// character-by-character one, through whole texts and streams read in small pieces;
// and what the directives in a text keep, in every mode.

namespace {

using morvik::ColumnUnit;
using morvik::Direction;

// Lines and columns count from 1, bytes from 0, so a change at the very start is {1, 1, 0}. The
// tables fill this by position, so the order of the fields matters.
struct Found {
    std::uint64_t line, column, byte;
};

// Turns positions into text, so that one form serves both for the comparison and for the failure
// message: {1, 2, 4} becomes "1:2@4 ". An empty list gives an empty string, so a missing change
// differs from an expected one.
std::string describe(const std::vector<Found> &found)
{
    std::string out;
    for (const Found &f : found)
        out += std::to_string(f.line) + ":" + std::to_string(f.column) + "@" + std::to_string(f.byte) + " ";
    return out;
}

morvik::Options options(Direction direction, ColumnUnit unit, bool slow)
{
    morvik::Options options;
    options.direction = direction;
    options.columns = unit;
    // URL protection takes the character-by-character path and changes nothing here.
    options.protection = slow ? unsigned(morvik::ProtectUrls) : 0u;
    return options;
}

// Checked as a stream fed readSize bytes at a time.
std::vector<Found> streamed(const std::string &text, const morvik::Options &options, std::size_t readSize)
{
    morvik::TextStream stream(options);
    // Captured by reference below, so it survives from one read to the next; the stream itself
    // never sees the text's length.
    std::size_t at = 0;
    std::vector<Found> found;
    stream.check(
        [&](unsigned char *buffer, std::size_t size) {
            // The smallest of three limits: the room in the stream's buffer, the read size under
            // test and what is left of the text. At the end the last one is 0, and that return
            // value signals the end of the input.
            const std::size_t n = std::min({size, readSize, text.size() - at});
            std::memcpy(buffer, text.data() + at, n);
            at += n;
            return long(n);
        },
        [&](const morvik::Change &change) { found.push_back({change.line, change.column, change.byte}); });
    return found;
}

void columns()
{
    // A leading mark takes no column but does take three bytes of the offset: in mark + "a" +
    // U+FF21 the change is at column 2, byte 3 + 1 = 4.
    const std::string bom = "\xEF\xBB\xBF";
    // Some literals are split, as in "\xAD" "a", because a hex escape takes every hex digit that
    // follows and would swallow the letter.
    const struct {
        const char *name;
        Direction direction;
        ColumnUnit unit;
        std::string text;
        // Worked for the display tab row: the first tab fills columns 1 to 8, U+FF21 takes 9 and
        // 10, the second tab runs to 16, x is at 17, the third tab runs to 24, and U+FF22 starts
        // at 25. Its offset is 1 + 3 + 1 + 1 + 1 = 7 in any unit. In the row of invalid bytes,
        // 0xFF takes column 1 and the two continuation bytes none, so the letter is at column 2
        // but byte 3.
        std::vector<Found> expected;
    } rows[] = {
        {"mark not counted, characters", Direction::ToHalf, ColumnUnit::Characters, bom + "a\xEF\xBC\xA1", {{1, 2, 4}}},
        {"mark not counted, bytes", Direction::ToHalf, ColumnUnit::Bytes, bom + "a\xEF\xBC\xA1", {{1, 2, 4}}},
        {"mark not counted, display", Direction::ToHalf, ColumnUnit::Display, bom + "\xEF\xBC\xA1", {{1, 1, 3}}},
        {"mark in the middle counts", Direction::ToFull, ColumnUnit::Characters, "x" + bom + "a", {{1, 1, 0}, {1, 3, 4}}},
        {"wide characters, characters", Direction::ToFull, ColumnUnit::Characters, "\xE4\xB8\xAD" "a\n\xE4\xB8\xAD\xE4\xB8\xAD" "b",
         {{1, 2, 3}, {2, 3, 11}}},
        {"wide characters, bytes", Direction::ToFull, ColumnUnit::Bytes, "\xE4\xB8\xAD" "a\n\xE4\xB8\xAD\xE4\xB8\xAD" "b",
         {{1, 4, 3}, {2, 7, 11}}},
        {"wide characters, display", Direction::ToFull, ColumnUnit::Display, "\xE4\xB8\xAD" "a\n\xE4\xB8\xAD\xE4\xB8\xAD" "b",
         {{1, 3, 3}, {2, 5, 11}}},
        {"full-width is wide", Direction::ToHalf, ColumnUnit::Display, "\xEF\xBC\xA1\xEF\xBC\xA2", {{1, 1, 0}, {1, 3, 3}}},
        {"emoji is wide, accent is not", Direction::ToFull, ColumnUnit::Display, "\xF0\x9F\x98\x80\xC3\xA9" "a", {{1, 4, 6}}},
        {"tabs, characters", Direction::ToHalf, ColumnUnit::Characters, "\t\xEF\xBC\xA1\tx\t\xEF\xBC\xA2", {{1, 2, 1}, {1, 6, 7}}},
        {"tabs, bytes", Direction::ToHalf, ColumnUnit::Bytes, "\t\xEF\xBC\xA1\tx\t\xEF\xBC\xA2", {{1, 2, 1}, {1, 8, 7}}},
        {"tabs to the next multiple of 8, display", Direction::ToHalf, ColumnUnit::Display,
         "\t\xEF\xBC\xA1\tx\t\xEF\xBC\xA2", {{1, 9, 1}, {1, 25, 7}}},
        {"invalid bytes count one each but continuation bytes", Direction::ToFull, ColumnUnit::Display,
         "\xFF\x80\x80" "a", {{1, 2, 3}}},
    };
    for (const auto &row : rows) {
        // Both paths are held to the same expected list, so a difference between them in counting
        // columns shows up as a failure of one.
        for (const bool slow : {false, true}) {
            const morvik::Options o = options(row.direction, row.unit, slow);
            std::vector<Found> whole;
            morvik::Converter(o).check(row.text, [&](const morvik::Change &c) { whole.push_back({c.line, c.column, c.byte}); });
            MORVIK_CHECK(describe(whole) == describe(row.expected),
                         std::string(row.name) + (slow ? " (slow, whole)" : " (whole)") + ": " + describe(whole));
            // Reads of 1 and 2 bytes split every three-byte character and the mark itself, so the
            // column count has to carry over between reads. 4096 exceeds the longest row and lets
            // the text arrive in one read.
            for (const std::size_t readSize : {std::size_t(1), std::size_t(2), std::size_t(4096)}) {
                const std::vector<Found> found = streamed(row.text, o, readSize);
                MORVIK_CHECK(describe(found) == describe(row.expected),
                             std::string(row.name) + (slow ? " (slow)" : " (fast)") + ", reads of "
                                 + std::to_string(readSize) + ": " + describe(found));
            }
        }
    }
}

// UTF-16 files: byte columns count the decoded line in UTF-8, as an editor holds it;
// offsets count the file's own bytes, a character two, a surrogate pair four, the mark
// two.
void utf16Columns()
{
    // The length is given because the text holds zero bytes, at which a plain literal would end.
    // After the little-endian mark come U+4E2D, a surrogate pair for U+1F600 and the letter a, the
    // only character that changes.
    const std::string text("\xFF\xFE" "\x2D\x4E" "\x3D\xD8\x00\xDE" "a\0", 10);
    const struct {
        ColumnUnit unit;
        // The letter starts at byte 2 + 2 + 4 = 8 in each unit. Before it stand 2 characters, 3 +
        // 4 = 7 bytes of UTF-8, or 2 + 2 = 4 display cells, which gives columns 3, 8 and 5.
        Found expected;
    } rows[] = {
        {ColumnUnit::Characters, {1, 3, 8}},
        {ColumnUnit::Bytes, {1, 8, 8}},
        {ColumnUnit::Display, {1, 5, 8}},
    };
    for (const auto &row : rows) {
        // An odd read size cuts two-byte units in half as well as the surrogate pair.
        const std::vector<Found> found = streamed(text, options(Direction::ToFull, row.unit, false), 3);
        MORVIK_CHECK(describe(found) == describe({row.expected}), describe(found));
    }
}

void directives()
{
    const struct {
        const char *name;
        std::string text;
        // U+FF21 is the probe: it becomes A where conversion is on and stays where a directive
        // holds it back. A disable-next-line directive leaves its own line open to conversion, but
        // when two follow each other the second line is held back by the first and still protects
        // the line after it.
        std::string expected; // --to-half
    } rows[] = {
        {"disable-line", "\xEF\xBC\xA1 // morvik-disable-line\n\xEF\xBC\xA1\n", "\xEF\xBC\xA1 // morvik-disable-line\nA\n"},
        {"directive after the text, other comment syntax", "<!-- \xEF\xBC\xA1 --><!-- morvik-disable-line -->",
         "<!-- \xEF\xBC\xA1 --><!-- morvik-disable-line -->"},
        {"disable-next-line", "# morvik-disable-next-line \xEF\xBC\xA1\n\xEF\xBC\xA1\n\xEF\xBC\xA1",
         "# morvik-disable-next-line A\n\xEF\xBC\xA1\nA"},
        {"disable-next-line twice in a row",
         "-- morvik-disable-next-line\n-- morvik-disable-next-line \xEF\xBC\xA1\n\xEF\xBC\xA1\n\xEF\xBC\xA1",
         "-- morvik-disable-next-line\n-- morvik-disable-next-line \xEF\xBC\xA1\n\xEF\xBC\xA1\nA"},
        {"block, both ends included", "\xEF\xBC\xA1\r\n/* morvik-disable \xEF\xBC\xA1 */\r\n\xEF\xBC\xA1\r\n"
                                      "/* \xEF\xBC\xA1 morvik-enable */\r\n\xEF\xBC\xA1",
         "A\r\n/* morvik-disable \xEF\xBC\xA1 */\r\n\xEF\xBC\xA1\r\n/* \xEF\xBC\xA1 morvik-enable */\r\nA"},
        {"block to the end without enable", "; morvik-disable\n\xEF\xBC\xA1\n\xEF\xBC\xA1", "; morvik-disable\n\xEF\xBC\xA1\n\xEF\xBC\xA1"},
        {"enable without disable", "\xEF\xBC\xA1 morvik-enable", "A morvik-enable"},
        {"not a word of its own", "\xEF\xBC\xA1 morvik-disabled xmorvik-disable-line morvik-disable-lines",
         "A morvik-disabled xmorvik-disable-line morvik-disable-lines"},
    };
    // Each path of the stream: the kernel's filter, the table filter (kana makes
    // sequences) and the character filter (protection).
    const struct {
        const char *name;
        morvik::Options options;
    } paths[] = {
        {"fast", options(Direction::ToHalf, ColumnUnit::Characters, false)},
        {"table", [] {
             // Adds kana to the default classes instead of replacing them, so U+FF21 still
             // converts and the same expected texts apply to this path.
             morvik::Options o = options(Direction::ToHalf, ColumnUnit::Characters, false);
             o.classes |= morvik::Kana;
             return o;
         }()},
        {"slow", options(Direction::ToHalf, ColumnUnit::Characters, true)},
    };
    for (const auto &row : rows) {
        for (const auto &path : paths) {
            const morvik::Options &o = path.options;
            const std::string whole = morvik::Converter(o).convert(row.text);
            MORVIK_CHECK(whole == row.expected, std::string(row.name) + " (" + path.name + ", whole): " + whole);
            // Reads of 1 and 7 bytes cut the directive words, and a directive may also come after
            // the character it protects on the line. The output must not depend on how much of the
            // line has arrived.
            for (const std::size_t readSize : {std::size_t(1), std::size_t(7), std::size_t(4096)}) {
                morvik::TextStream stream(o);
                std::size_t at = 0;
                std::string out;
                // Shared by the conversion and the check below. It holds the offset by reference,
                // so the offset must be back at 0 before the second run, or that run would read an
                // empty text.
                const auto read = [&](unsigned char *buffer, std::size_t size) {
                    const std::size_t n = std::min({size, readSize, row.text.size() - at});
                    std::memcpy(buffer, row.text.data() + at, n);
                    at += n;
                    return long(n);
                };
                stream.convert(read, [&](const unsigned char *data, std::size_t size) {
                    out.append(reinterpret_cast<const char *>(data), size);
                    return true;
                });
                MORVIK_CHECK(out == row.expected, std::string(row.name) + " (" + path.name + "), reads of "
                                                      + std::to_string(readSize) + ": " + out);
                // A check reports exactly what the conversion changes.
                at = 0;
                std::size_t changes = 0;
                // Runs on the stream object that has just converted the same text, so it also
                // relies on a new run not inheriting line or directive state from the last one.
                stream.check(read, [&](const morvik::Change &) { ++changes; });
                // Counts the letters A that conversion adds. This works because U+FF21 is the only
                // character in the rows that to-half changes, and its bytes EF BC A1 contain no
                // ASCII A. The block row gains an A on its first and last lines, so 2 changes are
                // expected.
                const std::size_t expectedChanges = std::size_t(std::count(row.expected.begin(), row.expected.end(), 'A'))
                                                    - std::size_t(std::count(row.text.begin(), row.text.end(), 'A'));
                MORVIK_CHECK(changes == expectedChanges, std::string(row.name) + ": " + std::to_string(changes) + " changes");
            }
        }
    }
    // UTF-16 reads them too.
    const std::string utf16("\xFF\xFE" "\x21\xFF" "m\0o\0r\0v\0i\0k\0-\0d\0i\0s\0a\0b\0l\0e\0-\0l\0i\0n\0e\0\n\0\x21\xFF", 46);
    // The text is 46 bytes: 2 for the mark, 2 for U+FF21, 38 for the 19 letters and hyphens of the
    // directive, 2 for the newline and 2 for the last U+FF21.
    morvik::TextStream stream(options(Direction::ToHalf, ColumnUnit::Characters, false));
    std::size_t at = 0;
    std::string out;
    stream.convert(
        [&](unsigned char *buffer, std::size_t size) {
            const std::size_t n = std::min(size, utf16.size() - at);
            std::memcpy(buffer, utf16.data() + at, n);
            at += n;
            return long(n);
        },
        [&](const unsigned char *data, std::size_t size) {
            out.append(reinterpret_cast<const char *>(data), size);
            return true;
        });
    // The first 44 bytes, mark included, must come back untouched because the directive covers the
    // first line. Only the last unit changes, and it is still written as two little-endian bytes.
    MORVIK_CHECK(out == utf16.substr(0, 44) + std::string("A\0", 2),
                 morvik::test::hex(std::vector<unsigned char>(out.begin(), out.end())));
}

// Only text is rewritten: a stream with an invalid sequence anywhere fails at its first
// byte, whatever the reads cut, and nothing else does.
void requireText()
{
    const struct {
        const char *name;
        std::string text;
        // The offset where the bad sequence starts, not where it is noticed: "abc" followed by two
        // bytes of an unfinished three-byte character gives 3, although only the end of the input
        // shows that it is cut short.
        long invalidAt; // -1: valid
    } rows[] = {
        {"ASCII and CJK", "abcdefghij\xE4\xB8\xAD\xEF\xBC\xA1x\xF0\x9F\x98\x80", -1},
        {"a stray continuation byte", "abcdefghijkl\x80", 12},
        {"a surrogate", "ab\xED\xA0\x80", 2},
        {"overlong", "\xC0\xAF", 0},
        {"cut short at the end", "abc\xE4\xB8", 3},
        {"cut short before ASCII", "\xE4\xB8z\xE4\xB8\xAD", 0},
        {"PDF-like", "%PDF-1.4\n\xEF\xBC\xA1 stream\n\xE2\x80\x94\x9C\xFF", 23},
    };
    for (const auto &row : rows) {
        for (const std::size_t readSize : {std::size_t(1), std::size_t(2), std::size_t(5), std::size_t(4096)}) {
            morvik::TextStream stream(options(Direction::ToHalf, ColumnUnit::Characters, false));
            // Set before convert(), since it governs how that run treats invalid bytes.
            stream.setRequireText(true);
            std::size_t at = 0;
            const morvik::StreamResult result = stream.convert(
                [&](unsigned char *buffer, std::size_t size) {
                    const std::size_t n = std::min({size, readSize, row.text.size() - at});
                    std::memcpy(buffer, row.text.data() + at, n);
                    at += n;
                    return long(n);
                },
                [](const unsigned char *, std::size_t) { return true; });
            const std::string expected =
                row.invalidAt < 0 ? "" : "the bytes at offset " + std::to_string(row.invalidAt) + " are not valid UTF-8";
            const auto failure = stream.encodingFailure();
            const std::string got = failure ? failure->text() : std::string();
            // The message and the status must agree: a valid text gives no failure and Done, an
            // invalid one gives the exact offset and any other status.
            MORVIK_CHECK(got == expected && (result.status == morvik::StreamResult::Done) == (row.invalidAt < 0),
                         std::string(row.name) + ", reads of " + std::to_string(readSize) + ": " + got);
        }
    }
}

void columnsOption()
{
    const struct {
        const char *value;
        ColumnUnit unit;
    } rows[] = {{"characters", ColumnUnit::Characters}, {"bytes", ColumnUnit::Bytes}, {"display", ColumnUnit::Display}};
    for (const auto &row : rows) {
        morvik::OptionParser parser;
        parser.set("--columns", row.value);
        MORVIK_CHECK(parser.finish(Direction::ToHalf).columns == row.unit, row.value);
    }
    // The unknown value has to throw. If set() returns, the next line records a failure; an
    // exception of another type is not caught here and would leave the test.
    try {
        morvik::OptionParser().set("--columns", "cells");
        MORVIK_CHECK(false, "--columns=cells accepted");
    } catch (const morvik::OptionError &error) {
        // Compares the whole message, so rewording it or adding a column unit means changing this
        // line too.
        MORVIK_CHECK(std::string(error.what()) == "option '--columns' takes characters, bytes or display, not 'cells'",
                     error.what());
    }
}

} // namespace

int main()
{
    columns();
    utf16Columns();
    directives();
    requireText();
    columnsOption();
    return morvik::test::finish("tst_positions");
}
