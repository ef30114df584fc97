#include "check.h"
#include "convert.h"

#include <cstring>
#include <string>
#include <vector>

// Markdown: one small case per construct in each direction, what converts and what
// stays, the structure that never changes, and a check that reports exactly what the
// conversion changes, at the places where it changes them.

namespace {

using morvik::Direction;

morvik::Options markdownOptions(Direction direction, const char *syntax = "markdown")
{
    morvik::OptionParser parser;
    parser.set("--syntax", syntax);
    return parser.finish(direction);
}

struct Case {
    const char *name;
    Direction direction;
    const char *in;
    const char *out;
};

const Case cases[] = {
    // Towards full width: the text converts, syntax, code, HTML and destinations stay.
    {"heading", Direction::ToFull, "# Title\n", "# Ｔｉｔｌｅ\n"},
    {"emphasis", Direction::ToFull, "**bold** and _it_\n", "**ｂｏｌｄ**　ａｎｄ　_ｉｔ_\n"},
    {"code span", Direction::ToFull, "use `a+b` now\n", "ｕｓｅ　`a+b`　ｎｏｗ\n"},
    {"fenced code", Direction::ToFull, "```c\nx = 1;\n```\n", "```c\nx = 1;\n```\n"},
    {"indented code", Direction::ToFull, "    x = 1\n", "    x = 1\n"},
    {"HTML block", Direction::ToFull, "<div>\nhi there\n</div>\n", "<div>\nhi there\n</div>\n"},
    {"inline HTML", Direction::ToFull, "a <b class=\"x\">c</b>\n", "ａ　<b class=\"x\">ｃ</b>\n"},
    {"link", Direction::ToFull, "[the text](http://a.b/c \"Title\")\n", "[ｔｈｅ　ｔｅｘｔ](http://a.b/c \"Title\")\n"},
    {"image", Direction::ToFull, "![alt text](img.png)\n", "![ａｌｔ　ｔｅｘｔ](img.png)\n"},
    {"autolink", Direction::ToFull, "<http://a.b/c>\n", "<http://a.b/c>\n"},
    // The space before a bare URL stays: an ideographic one would not start it.
    {"bare URL", Direction::ToFull, "see www.a.org/x\n", "ｓｅｅ www.a.org/x\n"},
    {"reference by label", Direction::ToFull, "[x][r]\n\n[r]: http://a.b 'T'\n", "[ｘ][r]\n\n[r]: http://a.b 'T'\n"},
    {"reference by its own words", Direction::ToFull, "[the docs] and [Docs][]\n\n[the docs]: /d\n[docs]: /e\n",
     "[the docs]　ａｎｄ　[Docs][]\n\n[the docs]: /d\n[docs]: /e\n"},
    {"YAML front matter", Direction::ToFull, "---\ntitle: A b\n---\nHi\n", "---\ntitle: A b\n---\nＨｉ\n"},
    {"TOML front matter", Direction::ToFull, "+++\na = 1\n+++\nHi\n", "+++\na = 1\n+++\nＨｉ\n"},
    {"lists", Direction::ToFull, "- one\n- two\n\n3) three\n", "- ｏｎｅ\n- ｔｗｏ\n\n3) ｔｈｒｅｅ\n"},
    {"block quote", Direction::ToFull, "> a quote\n", "> ａ　ｑｕｏｔｅ\n"},
    {"table", Direction::ToFull, "| a | b |\n|:--|--:|\n| 1 | 2 |\n", "| ａ | ｂ |\n|:--|--:|\n| １ | ２ |\n"},
    {"strikethrough", Direction::ToFull, "~~old~~\n", "~~ｏｌｄ~~\n"},
    {"backslash escapes", Direction::ToFull, "\\*not\\* \\\\\n", "\\*ｎｏｔ\\*　\\\\\n"},
    {"entities", Direction::ToFull, "a &amp; b &#42;\n", "ａ　&amp;　ｂ　&#42;\n"},
    {"hard break", Direction::ToFull, "a  \nb\\\nc\n", "ａ  \nｂ\\\nｃ\n"},
    {"setext heading", Direction::ToFull, "Title\n=====\n", "Ｔｉｔｌｅ\n=====\n"},
    {"directive comment", Direction::ToFull, "<!-- morvik-disable-next-line -->\nkeep\nconv\n",
     "<!-- morvik-disable-next-line -->\nkeep\nｃｏｎｖ\n"},
    {"directive block", Direction::ToFull, "a <!-- morvik-disable -->\nb\n\nc <!-- morvik-enable -->\nd\n",
     "a <!-- morvik-disable -->\nb\n\nc <!-- morvik-enable -->\nｄ\n"},
    {"directive word in prose", Direction::ToFull, "morvik-disable-line\n", "ｍｏｒｖｉｋ－ｄｉｓａｂｌｅ－ｌｉｎｅ\n"},
    {"directive word in code", Direction::ToFull, "`morvik-disable-line` x\n", "`morvik-disable-line`　ｘ\n"},
    {"brackets that make no link", Direction::ToFull, "[a](b c)\n", "［ａ］（ｂ　ｃ）\n"},

    // Towards half width: a character that would become syntax where it stands stays.
    {"heading text", Direction::ToHalf, "# Ｔｉｔｌｅ\n", "# Title\n"},
    {"emphasis it would make", Direction::ToHalf, "＊重要＊\n", "＊重要＊\n"},
    {"heading it would make", Direction::ToHalf, "＃　ｔｉｔｌｅ\n", "＃　title\n"},
    {"a cell it would split", Direction::ToHalf, "| ａ｜ｂ | ｃ |\n|---|---|\n", "| a｜b | c |\n|---|---|\n"},
    {"code span stays", Direction::ToHalf, "ｔｅｘｔ　`ｃｏｄｅ`\n", "text `ｃｏｄｅ`\n"},
    {"fenced code stays", Direction::ToHalf, "```\nＡ\n```\n", "```\nＡ\n```\n"},
    {"indentation it would make", Direction::ToHalf, "　　段落\n", "　　段落\n"},
    {"list it would make", Direction::ToHalf, "１．　ｉｔｅｍ\n", "1.　item\n"},
    {"escape it would make", Direction::ToHalf, "ａ＼＊ｂ\n", "a＼*b\n"},
    {"entity it would make", Direction::ToHalf, "＆ａｍｐ；\n", "＆amp;\n"},
    {"link text", Direction::ToHalf, "[ｔｅｘｔ](ｈｔｔｐ://a)\n", "[text](ｈｔｔｐ://a)\n"},
    {"image description", Direction::ToHalf, "![ａｌｔ](ｘ.png)\n", "![alt](ｘ.png)\n"},
    {"reference label stays", Direction::ToHalf, "[ｄｏｃ]\n\n[ｄｏｃ]: /d\n", "[ｄｏｃ]\n\n[ｄｏｃ]: /d\n"},
    {"block quote text", Direction::ToHalf, "> ＡＢＣ，ｄ\n", "> ABC,d\n"},
    {"inline HTML stays", Direction::ToHalf, "<span title=\"Ａ\">Ｂ</span>\n", "<span title=\"Ａ\">B</span>\n"},
    {"front matter stays", Direction::ToHalf, "---\nｔ: Ａ\n---\nＢ\n", "---\nｔ: Ａ\n---\nB\n"},
    {"table text", Direction::ToHalf, "| Ａ | Ｂ |\n|---|---|\n| １ | ２ |\n", "| A | B |\n|---|---|\n| 1 | 2 |\n"},
    {"directive keeps", Direction::ToHalf, "<!-- morvik-disable-line --> Ａ\nＢ\n", "<!-- morvik-disable-line --> Ａ\nB\n"},
    {"byte-order mark", Direction::ToHalf, "\xEF\xBB\xBF# Ａ\n", "\xEF\xBB\xBF# A\n"},
};

// What onChange reports, applied to the text: the conversion itself.
std::string applyChecks(const morvik::Converter &converter, const std::string &in)
{
    std::vector<morvik::Change> changes;
    morvik::Options byteColumns = converter.options();
    byteColumns.columns = morvik::ColumnUnit::Bytes;
    morvik::Converter(byteColumns).check(in, [&](const morvik::Change &c) { changes.push_back(c); });
    std::string out;
    std::size_t copied = 0;
    for (const morvik::Change &change : changes) {
        out += in.substr(copied, change.byte - copied);
        // from's UTF-8 length: its units, each one to three bytes.
        std::size_t length = 0;
        for (const char16_t c : change.from)
            length += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        for (const char16_t c : change.to) {
            if (c < 0x80) {
                out += char(c);
            } else if (c < 0x800) {
                out += char(0xC0 | (c >> 6));
                out += char(0x80 | (c & 0x3F));
            } else {
                out += char(0xE0 | (c >> 12));
                out += char(0x80 | ((c >> 6) & 0x3F));
                out += char(0x80 | (c & 0x3F));
            }
        }
        copied = change.byte + length;
    }
    return out + in.substr(copied);
}

std::string throughStream(const morvik::Options &options, const std::string &in, bool check = false)
{
    morvik::TextStream stream(options);
    std::size_t given = 0;
    const morvik::ReadFunction read = [&](unsigned char *buffer, std::size_t size) {
        const std::size_t n = std::min<std::size_t>({size, in.size() - given, 3});
        std::memcpy(buffer, in.data() + given, n);
        given += n;
        return long(n);
    };
    std::string out;
    if (check) {
        stream.check(read, [&](const morvik::Change &c) { out += std::to_string(c.line) + ":" + std::to_string(c.column) + " "; });
        return out;
    }
    stream.convert(read, [&](const unsigned char *data, std::size_t size) {
        out.append(reinterpret_cast<const char *>(data), size);
        return true;
    });
    return out;
}

void constructs()
{
    for (const Case &row : cases) {
        const morvik::Converter converter(markdownOptions(row.direction));
        const std::string out = converter.convert(std::string(row.in));
        MORVIK_CHECK(out == row.out, std::string(row.name) + ": got\n" + out);
        MORVIK_CHECK(applyChecks(converter, row.in) == row.out, std::string(row.name) + ": check and convert differ");
        MORVIK_CHECK(throughStream(converter.options(), row.in) == row.out, std::string(row.name) + ": stream");
        const std::u16string wide = converter.convert(std::u16string(u"# Ａ"));
        MORVIK_CHECK(!wide.empty(), std::string(row.name) + ": UTF-16");
    }
}

void positions()
{
    const std::string in = "# Ａ\n\n`Ｂ` 中Ｃ\n";
    const morvik::Options options = markdownOptions(Direction::ToHalf);
    std::string found;
    morvik::Converter(options).check(in, [&](const morvik::Change &c) {
        found += std::to_string(c.line) + ":" + std::to_string(c.column) + ":" + std::to_string(c.byte) + " ";
    });
    MORVIK_CHECK(found == "1:3:2 3:6:16 ", found);
    MORVIK_CHECK(throughStream(options, in, true) == "1:3 3:6 ", throughStream(options, in, true));
}

void choices()
{
    morvik::OptionParser parser;
    std::string error;
    try {
        parser.set("--syntax", "rst");
    } catch (const morvik::OptionError &e) {
        error = e.what();
    }
    MORVIK_CHECK(error == "option '--syntax' takes text, markdown or auto, not 'rst'", error);

    // auto: Markdown by the file's name; unnamed or another name, plain text.
    const std::string in = "# Ａ\n";
    morvik::TextStream stream(markdownOptions(Direction::ToFull, "auto"));
    const auto run = [&](const char *name) {
        if (name)
            stream.setInputName(name);
        std::size_t given = 0;
        std::string out;
        stream.convert(
            [&](unsigned char *buffer, std::size_t size) {
                const std::size_t n = std::min(size, in.size() - given);
                std::memcpy(buffer, in.data() + given, n);
                given += n;
                return long(n);
            },
            [&](const unsigned char *data, std::size_t size) {
                out.append(reinterpret_cast<const char *>(data), size);
                return true;
            });
        return out;
    };
    MORVIK_CHECK(run(nullptr) == "＃　Ａ\n", "unnamed");
    MORVIK_CHECK(run("docs/README.md") == "# Ａ\n", ".md");
    MORVIK_CHECK(run("a.MARKDOWN") == "# Ａ\n", ".MARKDOWN");
    MORVIK_CHECK(run("notes.txt") == "＃　Ａ\n", ".txt");
    MORVIK_CHECK(run("x.md/y") == "＃　Ａ\n", "a folder named .md");
}

} // namespace

int main()
{
    if (!morvik::OptionParser::readsMarkdown()) {
        std::string error;
        try {
            morvik::OptionParser().set("--syntax", "markdown");
        } catch (const morvik::OptionError &e) {
            error = e.what();
        }
        MORVIK_CHECK(error == "option '--syntax': markdown is not available in this build of morvik-convert", error);
        return morvik::test::finish("tst_markdown");
    }
    constructs();
    positions();
    choices();
    return morvik::test::finish("tst_markdown");
}
