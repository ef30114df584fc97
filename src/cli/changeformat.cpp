#include "changeformat.h"

#include "ciformats.h"
#include "shownname.h"
#include "engine/utf8.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace morvik::cli {
using namespace morvik::converter;

namespace {

void appendUtf8(std::string &out, char16_t c)
{
    unsigned char bytes[4];
    out.append(reinterpret_cast<const char *>(bytes), reinterpret_cast<const char *>(utf8::encode(c, bytes)));
}

std::string base64(const std::string &bytes)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        unsigned value = 0;
        for (std::size_t k = 0; k < 3; ++k)
            value = (value << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k)
            out += k <= n ? digits[(value >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

// The file member: "file" with its name as a JSON string, or "file_base64" with its
// bytes when the name is not valid UTF-8, so that a reader gets the name back exactly.
void appendJsonFile(std::string &out, const std::string &name)
{
    const auto *begin = reinterpret_cast<const unsigned char *>(name.data());
    const auto *end = begin + name.size();
    std::string text;
    for (const unsigned char *p = begin; p < end;) {
        const utf8::Sequence sequence = utf8::decode(p, end);
        if (sequence.length == 0) {
            out += "\"file_base64\":\"" + base64(name) + "\"";
            return;
        }
        if (sequence.value == U'"' || sequence.value == U'\\') {
            text += '\\';
            text += char(sequence.value);
        } else if (sequence.value < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(sequence.value));
            text += escape;
        } else {
            text.append(reinterpret_cast<const char *>(p), sequence.length);
        }
        p += sequence.length;
    }
    out += "\"file\":\"" + text + "\"";
}

void appendNumber(std::string &out, std::uint64_t value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

// ": U+FF0C '，' -> ','" and a newline, put together in one buffer: check mode may
// write millions of them. A sequence that changes as one (a katakana and its mark)
// names each of its characters.
void appendCodes(std::string &out, const Change &change)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string large;
    char small[128];
    const std::size_t bound = 16 + 10 * change.from.size() + 3 * change.to.size();
    if (bound > sizeof small)
        large.resize(bound);
    char *const start = bound > sizeof small ? large.data() : small;
    char *p = start;
    *p++ = ':';
    for (const char16_t c : change.from) {
        const char code[] = {' ', 'U', '+', hex[c >> 12], hex[(c >> 8) & 15], hex[(c >> 4) & 15], hex[c & 15]};
        p = std::copy(code, code + sizeof code, p);
    }
    *p++ = ' ';
    *p++ = '\'';
    const auto encode = [&p](char16_t c) {
        p = reinterpret_cast<char *>(utf8::encode(c, reinterpret_cast<unsigned char *>(p)));
    };
    std::for_each(change.from.begin(), change.from.end(), encode);
    const char arrow[] = "' -> '";
    p = std::copy(arrow, arrow + sizeof arrow - 1, p);
    std::for_each(change.to.begin(), change.to.end(), encode);
    *p++ = '\'';
    *p++ = '\n';
    out.append(start, std::size_t(p - start));
}

} // namespace

void ChangeFormat::append(std::string &out, const std::string &file, const Change &change)
{
    if (m_format == ReportFormat::Sarif) {
        appendSarifResult(out, file, change);
    } else if (m_format == ReportFormat::Github) {
        appendGithubLine(out, file, change);
    } else if (m_format == ReportFormat::Json) {
        if (file != m_jsonName) {
            m_jsonName = file;
            m_jsonFile.clear();
            appendJsonFile(m_jsonFile, file);
        }
        const auto appendCharacters = [&out](const std::u16string &text) {
            for (const char16_t c : text) {
                if (c == u'"' || c == u'\\')
                    out += '\\';
                appendUtf8(out, c);
            }
        };
        out += '{';
        out += m_jsonFile;
        out += ",\"line\":";
        appendNumber(out, change.line);
        out += ",\"column\":";
        appendNumber(out, change.column);
        out += ",\"byte\":";
        appendNumber(out, change.byte);
        out += ",\"from\":\"";
        appendCharacters(change.from);
        out += "\",\"to\":\"";
        appendCharacters(change.to);
        out += "\"}\n";
    } else {
        if (file != m_textName) {
            m_textName = file;
            m_textShown = shownName(file);
        }
        out += m_textShown;
        out += ':';
        appendNumber(out, change.line);
        out += ':';
        appendNumber(out, change.column);
        appendCodes(out, change);

    }
}

} // namespace morvik::cli
