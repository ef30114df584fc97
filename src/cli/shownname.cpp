#include "shownname.h"

namespace morvik::cli {
namespace {

bool isControl(unsigned char c)
{
    return c < 0x20 || c == 0x7f;
}

// U+0080..U+009F in UTF-8: C2 80..C2 9F.
bool isC1At(const std::string &name, std::size_t i)
{
    return static_cast<unsigned char>(name[i]) == 0xc2 && i + 1 < name.size()
           && static_cast<unsigned char>(name[i + 1]) >= 0x80 && static_cast<unsigned char>(name[i + 1]) <= 0x9f;
}

void appendOctal(std::string &out, unsigned char c)
{
    out += '\\';
    out += char('0' + (c >> 6));
    out += char('0' + ((c >> 3) & 7));
    out += char('0' + (c & 7));
}

// $'...': the escapes bash, ksh and zsh read in such a string.
std::string shellQuoted(const std::string &name)
{
    static const char letters[] = "abtnvfr"; // for 7 to 13
    std::string out = "$'";
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c >= 7 && c <= 13) {
            out += '\\';
            out += letters[c - 7];
        } else if (isControl(c)) {
            appendOctal(out, c);
        } else if (isC1At(name, i)) {
            appendOctal(out, c);
            appendOctal(out, static_cast<unsigned char>(name[++i]));
        } else {
            if (c == '\\' || c == '\'')
                out += '\\';
            out += char(c);
        }
    }
    return out + "'";
}

} // namespace

bool needsQuoting(const std::string &name)
{
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (isControl(static_cast<unsigned char>(name[i])) || isC1At(name, i))
            return true;
    }
    return false;
}

std::string shownName(const std::string &name)
{
    return needsQuoting(name) ? shellQuoted(name) : name;
}

std::string quotedName(const std::string &name)
{
    return needsQuoting(name) ? shellQuoted(name) : "'" + name + "'";
}

} // namespace morvik::cli
