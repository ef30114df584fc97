#include "check.h"
#include "convert.h"
#include "encodings/iconvtext.h"
#include "engine/pipeline.h"
#include "rules/mapping.h"

#include <cstring>
#include <string>
#include <vector>

// The library's public calls: options from the strings a user types, whole texts in
// UTF-8 and UTF-16 on the fast and the character-by-character paths, a prepared
// Converter against one-off calls, streams fed in small reads, and sequences.

namespace {

using morvik::Direction;

morvik::Options parse(Direction direction, std::vector<std::pair<const char *, const char *>> settings)
{
    morvik::OptionParser parser;
    for (const auto &[name, value] : settings)
        parser.set(name, value);
    return parser.finish(direction);
}

std::string errorOf(Direction direction, std::vector<std::pair<const char *, const char *>> settings)
{
    try {
        parse(direction, std::move(settings));
    } catch (const morvik::OptionError &error) {
        return error.what();
    }
    return "(accepted)";
}

void optionErrors()
{
    const struct {
        Direction direction;
        std::vector<std::pair<const char *, const char *>> settings;
        const char *message;
    } rows[] = {
        {Direction::ToHalf, {{"--only", "letters,kanji"}},
         "unknown class 'kanji' in option '--only'; the classes are letters, digits, punct and space, "
         "and kana, symbols and hangul"},
        {Direction::ToHalf, {{"--except", ""}},
         "unknown class '' in option '--except'; the classes are letters, digits, punct and space, "
         "and kana, symbols and hangul"},
        {Direction::ToHalf, {{"--keep", "\xFF"}}, "option '--keep' needs characters in valid UTF-8"},
        {Direction::ToFull, {{"--period", "dot"}}, "option '--period' takes ideographic or fullwidth, not 'dot'"},
        {Direction::ToHalf, {{"--period", "fullwidth"}}, "option '--period' works only with --to-full"},
        {Direction::ToFull, {{"--protect", "numbers,dates"}},
         "unknown protection 'dates' in option '--protect'; use numbers and urls"},
        {Direction::ToFull, {{"--only", "letters"}, {"--only", "digits"}, {"--except", "digits"}}, "(accepted)"},
    };
    for (const auto &row : rows)
        MORVIK_CHECK(errorOf(row.direction, row.settings) == row.message, errorOf(row.direction, row.settings));
    const morvik::Options options =
        parse(Direction::ToFull, {{"--only", "letters"}, {"--only", "digits,space"}, {"--except", "space"}});
    MORVIK_CHECK(options.classes == (morvik::Letters | morvik::Digits), std::to_string(options.classes));
}

std::u16string utf16(const char16_t *text, std::size_t n)
{
    return std::u16string(text, n);
}

void wholeTexts()
{
    const struct {
        const char *name;
        Direction direction;
        std::vector<std::pair<const char *, const char *>> settings;
        std::string in;
        std::string out;
    } rows[] = {
        {"default to full", Direction::ToFull, {}, "Hello, world 1.5", "Ｈｅｌｌｏ，　ｗｏｒｌｄ　１。５"},
        {"default to half", Direction::ToHalf, {}, "Ｈｅｌｌｏ，　ｗｏｒｌｄ　１。５", "Hello, world 1.5"},
        {"invalid bytes pass through", Direction::ToFull, {}, "a\xFF\xE3\x80z", "ａ\xFF\xE3\x80ｚ"},
        {"empty text", Direction::ToHalf, {}, "", ""},
        {"only letters", Direction::ToHalf, {{"--only", "letters"}}, "Ａ１，", "A１，"},
        {"protected number", Direction::ToFull, {{"--protect", "numbers"}}, "直径1.5cm", "直径１．５ｃｍ"},
        {"protected address", Direction::ToFull, {{"--protect", "urls"}}, "see www.x.org.", "ｓｅｅ　www.x.org。"},
    };
    for (const auto &row : rows) {
        const morvik::Options options = parse(row.direction, row.settings);
        const std::string out = morvik::convert(row.in, options);
        MORVIK_CHECK(out == row.out, std::string(row.name) + ": " + morvik::test::hex(out));
        const morvik::Converter prepared(options);
        MORVIK_CHECK(prepared.convert(row.in) == row.out, std::string(row.name) + " prepared");
        MORVIK_CHECK(prepared.convert(row.in) == row.out, std::string(row.name) + " prepared, twice");
    }

    // A lone surrogate and a character outside the Basic Multilingual Plane pass
    // through on both paths.
    const char16_t in[] = {u'A', 0xD800, u'.', 0xDFFF, 0xD83D, 0xDE00, u'1', u'.', u'5'};
    const char16_t fast[] = {0xFF21, 0xD800, 0x3002, 0xDFFF, 0xD83D, 0xDE00, 0xFF11, 0x3002, 0xFF15};
    const char16_t slow[] = {0xFF21, 0xD800, 0x3002, 0xDFFF, 0xD83D, 0xDE00, 0xFF11, 0xFF0E, 0xFF15};
    const std::u16string text = utf16(in, std::size(in));
    MORVIK_CHECK(morvik::convert(text, parse(Direction::ToFull, {})) == utf16(fast, std::size(fast)),
                 morvik::test::hex(morvik::convert(text, parse(Direction::ToFull, {}))));
    const std::u16string protectedOut = morvik::convert(text, parse(Direction::ToFull, {{"--protect", "numbers"}}));
    MORVIK_CHECK(protectedOut == utf16(slow, std::size(slow)), morvik::test::hex(protectedOut));
}

void checks()
{
    std::vector<morvik::Change> changes;
    morvik::Converter(parse(Direction::ToHalf, {})).check("ab\nxＡ\xFF，", [&](const morvik::Change &change) {
        changes.push_back(change);
    });
    MORVIK_CHECK(changes.size() == 2, std::to_string(changes.size()));
    if (changes.size() == 2) {
        MORVIK_CHECK(changes[0].line == 2 && changes[0].column == 2 && changes[0].from == u"Ａ" && changes[0].to == u"A",
                     "first change");
        MORVIK_CHECK(changes[1].line == 2 && changes[1].column == 4 && changes[1].from == u"，" && changes[1].to == u",",
                     "second change");
    }
}

// UTF-16 is checked at the places of its UTF-8: a pair is one character, and so is a
// lone surrogate, whose three bytes count as one.
void utf16Checks()
{
    const morvik::Converter converter(parse(Direction::ToHalf, {}));
    const std::u16string text = u"ab\nx\U0001F600Ａ" + std::u16string(1, char16_t(0xD800)) + u"，";
    std::vector<morvik::Change> changes;
    converter.check(text, [&](const morvik::Change &change) { changes.push_back(change); });
    MORVIK_CHECK(changes.size() == 2, std::to_string(changes.size()));
    if (changes.size() == 2) {
        MORVIK_CHECK(changes[0].line == 2 && changes[0].column == 3 && changes[0].from == u"Ａ", "first change");
        MORVIK_CHECK(changes[1].line == 2 && changes[1].column == 5 && changes[1].from == u"，" && changes[1].byte == 14,
                     "second change");
    }
}

// Reads from text a few bytes at a time, so that characters are cut between reads.
morvik::ReadFunction smallReads(const std::string &text, std::size_t &given)
{
    return [&text, &given](unsigned char *buffer, std::size_t size) {
        const std::size_t n = std::min({size, std::size_t(3), text.size() - given});
        std::memcpy(buffer, text.data() + given, n);
        given += n;
        return long(n);
    };
}

void streams()
{
    const std::string text = "1.5 ｶﾞ Ｈｉ。 http://x.org/ａ\n";
    for (const char *protect : {"", "numbers,urls"}) {
        morvik::OptionParser parser;
        if (*protect)
            parser.set("--protect", protect);
        for (const Direction direction : {Direction::ToFull, Direction::ToHalf}) {
            const morvik::Options options = parser.finish(direction);
            morvik::TextStream stream(options);
            std::size_t given = 0;
            std::string out;
            const morvik::StreamResult result = stream.convert(smallReads(text, given), [&](const unsigned char *d, std::size_t n) {
                out.append(reinterpret_cast<const char *>(d), n);
                return true;
            });
            MORVIK_CHECK(result.status == morvik::StreamResult::Done && out == morvik::convert(text, options),
                         std::string("stream, protect '") + protect + "': " + out);
        }
    }
    try {
        morvik::TextStream stream(morvik::Options{}, std::string("NO-SUCH-ENCODING"));
        MORVIK_CHECK(false, "an unknown encoding was accepted");
    } catch (const morvik::OptionError &error) {
        MORVIK_CHECK(std::string(error.what()).rfind("option '--encoding': ", 0) == 0, error.what());
    }
}

std::string convertWhole(morvik::TextStream &stream, const std::string &text)
{
    std::size_t given = 0;
    std::string out;
    stream.convert(smallReads(text, given), [&](const unsigned char *d, std::size_t n) {
        out.append(reinterpret_cast<const char *>(d), n);
        return true;
    });
    return out;
}

// Detecting each input's encoding and writing another: where this build cannot (no
// detector, no iconv: Windows), the options say so in the command line's words.
void encodingChoices()
{
    try {
        morvik::TextStream stream(morvik::Options{}, std::string(morvik::TextStream::detect));
        MORVIK_CHECK(morvik::TextStream::canDetect(), "auto accepted without a detector");
        MORVIK_CHECK(convertWhole(stream, std::string("\xff\xfe" "A\0", 4)) == std::string("\xff\xfe\x21\xff", 4),
                     "a mark");
        MORVIK_CHECK(stream.readEncoding() == "UTF-16LE", stream.readEncoding());
        MORVIK_CHECK(convertWhole(stream, "a") == "\xef\xbd\x81" && stream.readEncoding() == "UTF-8", "UTF-8");
    } catch (const morvik::OptionError &error) {
        MORVIK_CHECK(!morvik::TextStream::canDetect()
                         && std::string(error.what())
                                == "option '--encoding': auto is not available in this build of morvik-convert",
                     error.what());
    }
    try {
        morvik::TextStream stream(morvik::Options{}, std::nullopt, std::string("UTF-16LE"));
        MORVIK_CHECK(morvik::converter::haveIconv(), "an output encoding accepted without iconv");
        MORVIK_CHECK(convertWhole(stream, "a.") == std::string("\x41\xff\x02\x30", 4), "UTF-8 to UTF-16LE");
    } catch (const morvik::OptionError &error) {
        MORVIK_CHECK(!morvik::converter::haveIconv()
                         && std::string(error.what())
                                == "option '--output-encoding': not available in this build of morvik-convert",
                     error.what());
    }
    try {
        morvik::TextStream stream(morvik::Options{}, std::nullopt, std::string("NO-SUCH-ENCODING"));
        MORVIK_CHECK(false, "an unknown output encoding was accepted");
    } catch (const morvik::OptionError &error) {
        MORVIK_CHECK(std::string(error.what()).rfind("option '--output-encoding': ", 0) == 0, error.what());
    }
}

// A mapping may turn a sequence into one character and one character into several;
// the longer sequence wins, and a check reports the sequence once.
void sequences()
{
    morvik::converter::Mapping mapping(morvik::converter::UnitMapping::kernel(Direction::ToFull));
    mapping.setSequence(u"\uFF76\uFF9E", u"\u30AC"); // ｶﾞ → ガ
    mapping.setSequence(u"\uFF76", u"\u30AB");       // ｶ → カ
    mapping.setSequence(u"\u30F4", u"\uFF73\uFF9E"); // ヴ → ｳﾞ, a character that grows
    const std::string in = "ｶﾞｶ ヴa\n ｶﾞ";
    morvik::converter::Pipeline pipeline(mapping, 0, 2);
    MORVIK_CHECK(!pipeline.isFast(), "sequences need the character filter");
    std::string out;
    std::size_t given = 0;
    pipeline.convert(smallReads(in, given), [&](const unsigned char *d, std::size_t n) {
        out.append(reinterpret_cast<const char *>(d), n);
        return true;
    });
    MORVIK_CHECK(out == "ガカ　ｳﾞａ\n　ガ", out);
    std::vector<morvik::Change> changes;
    given = 0;
    pipeline.check(smallReads(in, given), [&](const morvik::Change &change) { changes.push_back(change); }, false);
    MORVIK_CHECK(changes.size() == 7, std::to_string(changes.size()));
    if (changes.size() == 7) {
        MORVIK_CHECK(changes[0].from == u"\uFF76\uFF9E" && changes[0].to == u"\u30AC" && changes[0].column == 1,
                     "the sequence is one change");
        MORVIK_CHECK(changes[1].column == 3 && changes[1].from == u"\uFF76", "the column after a sequence");
        MORVIK_CHECK(changes[6].line == 2 && changes[6].column == 2 && changes[6].from.size() == 2, "second line");
    }
}
// Into memory the caller owns: where the options keep the text's length, the same
// units as convert() in UTF-16 and in UTF-32; otherwise nothing is written.
void intoCallersMemory()
{
    const struct {
        const char *name;
        Direction direction;
        std::vector<std::pair<const char *, const char *>> settings;
        std::u16string in;
        bool keepsLength;
    } rows[] = {
        {"default", Direction::ToFull, {}, u"Hello, 1.5", true},
        {"narrowed and kept", Direction::ToHalf, {{"--only", "letters"}, {"--keep", "Ｂ"}}, u"ＡＢ１", true},
        {"a class without sequences", Direction::ToHalf, {{"--add", "symbols"}}, u"￥ＡＢ", true},
        {"a class with sequences, though none starts in this text", Direction::ToHalf, {{"--add", "kana"}}, u"ア。", true},
        {"a fold, no katakana before a mark", Direction::Fold, {}, u"Ａｱ\uFF9E", true},
        {"a fold, a katakana that may take a mark", Direction::Fold, {}, u"ｶ", false},
        {"protection", Direction::ToFull, {{"--protect", "numbers"}}, u"1.5", false},
        {"sequences", Direction::ToFull, {{"--only", "kana"}}, u"ｶﾞ", false},
        {"a directive in the text", Direction::ToFull, {}, u"a // morvik-disable-line", false},
    };
    for (const auto &row : rows) {
        const morvik::Converter converter(parse(row.direction, row.settings));
        std::u16string out(row.in.size(), u'#');
        const bool done = converter.convertInto(row.in, out.data());
        MORVIK_CHECK(done == row.keepsLength, row.name);
        MORVIK_CHECK(out == (done ? converter.convert(row.in) : std::u16string(row.in.size(), u'#')), row.name);

        const std::u32string wide(row.in.begin(), row.in.end());
        std::u32string wideOut(wide.size(), U'#');
        MORVIK_CHECK(converter.convertInto(wide, wideOut.data()) == row.keepsLength, std::string(row.name) + ", UTF-32");
        const std::u16string expected = done ? converter.convert(row.in) : std::u16string(row.in.size(), u'#');
        MORVIK_CHECK(wideOut == std::u32string(expected.begin(), expected.end()), std::string(row.name) + ", UTF-32");
    }

    // Beyond U+FFFF, and surrogates on their own, nothing changes.
    const std::u32string in = {U'a', 0x1F600, 0xD800, 0x10FFFF, 0xDFFF, U'.'};
    const std::u32string expected = {0xFF41, 0x1F600, 0xD800, 0x10FFFF, 0xDFFF, 0x3002};
    std::u32string out(in.size(), U'#');
    MORVIK_CHECK(morvik::Converter(parse(Direction::ToFull, {})).convertInto(in, out.data()) && out == expected,
                 "characters beyond U+FFFF and lone surrogates");
}

} // namespace

int main()
{
    optionErrors();
    wholeTexts();
    checks();
    utf16Checks();
    streams();
    encodingChoices();
    sequences();
    intoCallersMemory();
    return morvik::test::finish("tst_convert");
}
