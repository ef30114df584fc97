#include "ciformats.h"

#include <cstdio>

namespace morvik::cli {

namespace {

void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// UTF-16 to UTF-8; a lone surrogate as the three bytes of its value, as the checks print it.
std::string utf8Of(const std::u16string &text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        appendUtf8(out, c);
    }
    return out;
}

std::size_t codePoints(const std::u16string &text)
{
    std::size_t count = 0;
    for (const char16_t unit : text)
        count += unit >= 0xDC00 && unit < 0xE000 ? 0 : 1;
    return count;
}

// "U+FF0C '，' -> ','", as a check line ends.
std::string description(const Change &change)
{
    std::string text;
    char code[8];
    for (const char16_t c : change.from) {
        std::snprintf(code, sizeof code, "U+%04X ", unsigned(c));
        text += code;
    }
    return text + "'" + utf8Of(change.from) + "' -> '" + utf8Of(change.to) + "'";
}

std::string jsonString(const std::string &text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(c));
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// A file's name as a URI reference: relative names stay relative (code scanning reads
// them against the repository's root), absolute ones become file URIs; every byte
// but the unreserved characters and '/' is percent-encoded, so that any name fits.
std::string uriOf(std::string file)
{
#if defined(_WIN32)
    for (char &c : file)
        c = c == '\\' ? '/' : c;
#endif
    while (file.compare(0, 2, "./") == 0)
        file.erase(0, 2);
    std::string uri;
    if (!file.empty() && file[0] == '/')
        uri = "file://";
    else if (file.size() > 2 && file[1] == ':' && file[2] == '/')
        uri = "file:///" + file.substr(0, 2), file.erase(0, 2);
    static const char hex[] = "0123456789ABCDEF";
    for (const char c : file) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')
                           || byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/';
        if (plain) {
            uri += c;
        } else {
            uri += '%';
            uri += hex[byte >> 4];
            uri += hex[byte & 15];
        }
    }
    return uri;
}

struct Rule {
    const char *id;
    const char *text;
};

// One rule per class, in the order of classNames().
const Rule rules[] = {
    {"letters", "A Latin letter that would change width (A-Z, a-z and their full-width forms)."},
    {"digits", "A digit that would change width (0-9 and their full-width forms)."},
    {"punct", "Punctuation that would change width (ASCII punctuation, its full-width forms, the ideographic full stop)."},
    {"space", "A space that would change width (the space and the ideographic space U+3000)."},
    {"kana", "Katakana or CJK punctuation that would change width (half-width katakana, their voiced marks, U+FF61..U+FF65)."},
    {"symbols", "A sign or arrow that would change width (U+FFE0..U+FFEE and their pairs, U+FF5F, U+FF60)."},
    {"hangul", "A Hangul letter that would change width (U+FFA0..U+FFDC and the compatibility letters)."},
};

std::size_t ruleIndexOf(const Change &change)
{
    for (const std::u16string *text : {&change.from, &change.to}) {
        for (const char16_t c : *text) {
            if (const char *name = className(c)) {
                for (std::size_t i = 0; i < std::size(rules); ++i) {
                    if (std::string(name) == rules[i].id)
                        return i;
                }
            }
        }
    }
    return 2; // punct: what no class names is its kind of character
}

void appendRegion(std::string &out, const Change &change)
{
    const std::string line = std::to_string(change.line);
    out += "{\"startLine\":" + line + ",\"startColumn\":" + std::to_string(change.column) + ",\"endLine\":" + line
           + ",\"endColumn\":" + std::to_string(change.column + codePoints(change.from)) + "}";
}

// The properties of a workflow command: '%', CR, LF, ':' and ',' escaped.
std::string githubProperty(const std::string &text, bool property)
{
    std::string out;
    for (const char c : text) {
        if (c == '%')
            out += "%25";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else if (property && c == ':')
            out += "%3A";
        else if (property && c == ',')
            out += "%2C";
        else
            out += c;
    }
    return out;
}

} // namespace

std::string sarifHead(const std::string &version)
{
    std::string head = "{\"$schema\":\"https://json.schemastore.org/sarif-2.1.0.json\",\"version\":\"2.1.0\",\"runs\":[{"
                       "\"tool\":{\"driver\":{\"name\":\"morvik-convert\",\"version\":"
                       + jsonString(version) + ",\"rules\":[";
    for (std::size_t i = 0; i < std::size(rules); ++i) {
        head += i ? "," : "";
        head += "{\"id\":" + jsonString(rules[i].id) + ",\"name\":" + jsonString(std::string("width-") + rules[i].id)
                + ",\"shortDescription\":{\"text\":" + jsonString(rules[i].text)
                + "},\"defaultConfiguration\":{\"level\":\"warning\"}}";
    }
    // Columns count characters, as --check counts them by default.
    return head + "]}},\"columnKind\":\"unicodeCodePoints\",\"results\":[\n";
}

void appendSarifResult(std::string &out, const std::string &file, const Change &change)
{
    const std::size_t rule = ruleIndexOf(change);
    const std::string uri = jsonString(uriOf(file));
    std::string region;
    appendRegion(region, change);
    out += ",\n{\"ruleId\":" + jsonString(rules[rule].id) + ",\"ruleIndex\":" + std::to_string(rule)
           + ",\"level\":\"warning\",\"message\":{\"text\":" + jsonString(description(change))
           + "},\"locations\":[{\"physicalLocation\":{\"artifactLocation\":{\"uri\":" + uri + "},\"region\":" + region
           + "}}],\"fixes\":[{\"description\":{\"text\":"
           + jsonString("Replace '" + utf8Of(change.from) + "' with '" + utf8Of(change.to) + "'")
           + "},\"artifactChanges\":[{\"artifactLocation\":{\"uri\":" + uri + "},\"replacements\":[{\"deletedRegion\":"
           + region + ",\"insertedContent\":{\"text\":" + jsonString(utf8Of(change.to)) + "}}]}]}]}";
}

std::string sarifTail()
{
    return "\n]}]}\n";
}

void appendGithubLine(std::string &out, const std::string &file, const Change &change)
{
    out += "::warning file=" + githubProperty(file, true) + ",line=" + std::to_string(change.line)
           + ",col=" + std::to_string(change.column) + ",title=morvik::" + githubProperty(description(change), false) + "\n";
}

} // namespace morvik::cli
