// Random Markdown through --syntax=markdown: the converted text must have the
// structure of the original as the parser sees it (every top-level block, its code,
// HTML and destinations, its text folded to one width), the check must report exactly
// the changes the conversion makes, at their byte offsets, and the stream must write
// what the whole-text call returns.
//
// Input: byte 0 picks the direction (bit 0) and the protection of URLs (bit 1); every
// later byte picks a piece of Markdown from a table (syntax, its full-width look-alikes,
// text, code, HTML, directives), so that short inputs make documents with structure.

#include "convert.h"
#include "syntax/markdownoutline.h"
#include "syntax/widthfold.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

const char *const pieces[] = {
    "# ", "## ", "＃", "＃　", "*", "**", "＊", "_", "＿", "~~", "～", "`", "```\n", "｀", "    ", "\n", "\n\n",
    " ", "  \n", "　", "\t", "[", "]", "［", "］", "(", ")", "（", "）", "](", "![", "！", "|", "｜", "|---|---|\n",
    "- ", "－", "+ ", "1. ", "１．", "2) ", "> ", "＞", "<", ">", "＜", "<b>", "</b>", "<div>\n", "<!-- x -->",
    "<!-- morvik-disable-next-line -->\n", "<!-- morvik-disable -->", "<!-- morvik-enable -->", "&amp;", "＆",
    "\\", "＼", "www.x.org", "http://a.b/c", "ｈｔｔｐ：／／", "a@b.cd", "＠", ":", "：", "[r]: /u\n", "[r]", "---\n",
    "===\n", "+++\n", "a", "Ａ", "word", "ｗｏｒｄ", "中文", "。", ".", "１", "9", "'", "\"", "＂", "ｶﾞ", "ガ", "\xff",
};
constexpr std::size_t pieceCount = sizeof pieces / sizeof pieces[0];

std::string utf8Of(std::u16string_view units)
{
    std::string out;
    for (const char16_t c : units) {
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
    return out;
}

std::vector<std::uint64_t> shape(const std::string &text)
{
    // Front matter and a byte-order mark stay as they are; the parser reads the rest.
    std::size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    return morvik::converter::outlineMarkdown(text, start, morvik::converter::foldWidth, false).blocks;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    std::string text;
    for (std::size_t i = 1; i < size; ++i)
        text += pieces[data[i] % pieceCount];

    // Prepared once for each of the four option sets: building the tables takes longer
    // than a small input.
    struct Prepared {
        morvik::Converter converter;
        morvik::Converter byBytes;
        morvik::TextStream stream;
    };
    static std::unique_ptr<Prepared> prepared[4];
    std::unique_ptr<Prepared> &slot = prepared[data[0] & 3];
    if (!slot) {
        morvik::OptionParser parser;
        parser.set("--syntax", "markdown");
        if (data[0] & 2)
            parser.set("--protect", "urls");
        const morvik::Options options = parser.finish(data[0] & 1 ? morvik::Direction::ToHalf : morvik::Direction::ToFull);
        morvik::Options byteColumns = options;
        byteColumns.columns = morvik::ColumnUnit::Bytes;
        slot.reset(new Prepared{morvik::Converter(options), morvik::Converter(byteColumns), morvik::TextStream(options)});
    }
    const morvik::Converter &converter = slot->converter;
    const std::string converted = converter.convert(text);

    // Front matter is left out of both shapes alike: it is never converted.
    if (text.compare(0, 4, "---\n") != 0 && text.compare(0, 4, "+++\n") != 0)
        check(shape(converted) == shape(text));

    std::string applied;
    std::size_t copied = 0;
    slot->byBytes.check(text, [&](const morvik::Change &change) {
        check(change.byte >= copied);
        applied += text.substr(copied, change.byte - copied);
        const std::string from = utf8Of(change.from);
        check(text.compare(change.byte, from.size(), from) == 0);
        applied += utf8Of(change.to);
        copied = change.byte + from.size();
    });
    applied += text.substr(copied);
    check(applied == converted);

    std::size_t given = 0;
    std::string streamed;
    slot->stream.convert(
        [&](unsigned char *buffer, std::size_t room) {
            const std::size_t n = std::min<std::size_t>({room, text.size() - given, 7});
            std::memcpy(buffer, text.data() + given, n);
            given += n;
            return long(n);
        },
        [&](const unsigned char *bytes, std::size_t n) {
            streamed.append(reinterpret_cast<const char *>(bytes), n);
            return true;
        });
    check(streamed == converted);
    return 0;
}
