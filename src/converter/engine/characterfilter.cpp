/*
 * Converts character widths in UTF-8 text piece by piece and tracks the position in the input for
 * change reports. process() cuts the input after whitespace; processPiece() decodes a piece into
 * items, has markAddresses() guard addresses if asked, and lets emit() write the items converted
 * or as they were. Items, guards and result units share an index and are rebuilt for each piece.
 * process() may use fewer than n bytes: the caller must offer the rest again, with more bytes or
 * with atEnd set. Text that is not to be converted goes through pass() in its turn, which keeps
 * later positions right.
 */
#include "engine/characterfilter.h"

#include "engine/utf8.h"

#include <algorithm>
#include <string_view>

namespace morvik::converter {
namespace {

constexpr char16_t fullWidthComma = 0xFF0C;
constexpr char16_t fullWidthFullStop = 0xFF0E;
constexpr char16_t ideographicFullStop = 0x3002;

// These are all ASCII, which does not occur inside a multi-byte UTF-8 sequence, so searching raw
// bytes cannot split a character.
bool isSpaceByte(unsigned char b) noexcept
{
    return b == ' ' || (b >= '\t' && b <= '\r');
}

bool isDigit(char32_t c) noexcept
{
    return (c >= U'0' && c <= U'9') || (c >= 0xFF10 && c <= 0xFF19);
}

bool isFullStop(char32_t c) noexcept
{
    return c == U'.' || c == fullWidthFullStop || c == ideographicFullStop;
}

bool isComma(char32_t c) noexcept
{
    return c == U',' || c == fullWidthComma;
}

bool isAlpha(char c) noexcept
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isAlnum(char c) noexcept
{
    return isAlpha(c) || (c >= '0' && c <= '9');
}

bool isSchemeChar(char c) noexcept
{
    return isAlnum(c) || c == '+' || c == '-' || c == '.';
}

bool isUrlChar(char c) noexcept
{
    return c > ' ' && c < 0x7F && c != '<' && c != '>' && c != '"' && c != '`';
}

bool isLocalChar(char c) noexcept
{
    return isAlnum(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
}

bool isDomainChar(char c) noexcept
{
    return isAlnum(c) || c == '.' || c == '-';
}

char lower(char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

} // namespace

CharacterFilter::CharacterFilter(const Mapping &mapping, unsigned protection)
    : m_mapping(mapping)
    , m_protection(protection)
{
    // A piece has at most maxPiece bytes and an item takes at least one, so these need no
    // reallocation later.
    m_items.reserve(maxPiece);
    m_guarded.reserve(maxPiece);
    m_result.reserve(maxPiece);
}

void CharacterFilter::pass(const unsigned char *in, std::size_t n, std::vector<unsigned char> *out)
{
    if (out)
        out->insert(out->end(), in, in + n);
    m_position.advance(in, in + n);
}

std::size_t CharacterFilter::process(const unsigned char *in, std::size_t n, bool atEnd,
                                     std::vector<unsigned char> *out, const ChangeFunction &onChange)
{
    std::size_t p = 0;
    while (p < n) {
        const std::size_t limit = std::min(n, p + maxPiece);
        const unsigned char *space = std::find_if(in + p, in + limit, isSpaceByte);
        if (space != in + limit) {
            // The whitespace byte closes its piece. Neither an address nor a separator between two
            // digits contains one, so this cut parts none of them.
            const std::size_t end = std::size_t(space - in) + 1;
            p += processPiece(in + p, end - p, !atEnd || end < n, out, onChange);
        } else if (n - p <= maxPiece) {
            // Where this piece ends depends on bytes still to come.
            if (!atEnd)
                return p;
            p += processPiece(in + p, n - p, false, out, onChange);
        } else {
            // in[cut] exists, because more than maxPiece bytes are left. Stepping back over
            // continuation bytes keeps a character whole: a cut before the 82 of E3 81 82 moves
            // back two bytes, to E3.
            std::size_t cut = p + maxPiece;
            for (int back = 0; back < 3 && (in[cut] & 0xC0) == 0x80; ++back)
                --cut;
            p += processPiece(in + p, cut - p, true, out, onChange);
        }
    }
    return p;
}

// Returns the bytes used, which is less than n when a possible sequence at the end is left for the
// next piece. The first item is not left behind, so a call always gets on by at least one item.
std::size_t CharacterFilter::processPiece(const unsigned char *in, std::size_t n, bool more,
                                          std::vector<unsigned char> *out, const ChangeFunction &onChange)
{
    m_items.clear();
    for (std::size_t i = 0; i < n;) {
        const utf8::Sequence sequence = utf8::decode(in + i, in + n);
        const std::size_t size = sequence.length;
        // A byte that does not decode becomes an item of length 1, so the items cover the input
        // without gaps and can be copied back by offset and length.
        m_items.push_back({size == 0 ? invalid : sequence.value, std::uint32_t(i), std::uint32_t(size == 0 ? 1 : size)});
        i += size == 0 ? 1 : size;
    }
    m_guarded.assign(m_items.size(), 0);
    if (m_protection & ProtectUrls)
        markAddresses();

    m_result.resize(m_items.size());
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const char32_t c = m_items[i].c;
        // Characters beyond U+FFFF do not fit the mapping's 16-bit units, and guarded ones must
        // stay as they are, so both are copied.
        if (c > 0xFFFF || m_guarded[i]) {
            emit(i, 1, {}, in, out, onChange);
            continue;
        }
        if (m_mapping.hasSequences()) {
            m_from.clear();
            // Collects units from i on, ending early at a guarded item or one beyond U+FFFF, so
            // that no match reaches into an address.
            std::size_t k = i;
            for (; k < m_items.size() && m_from.size() < m_mapping.longestSequence() && m_items[k].c <= 0xFFFF
                   && !m_guarded[k];
                 ++k)
                m_from += char16_t(m_items[k].c);
            // A sequence that the next piece may complete starts that piece instead,
            // so that a katakana and its mark are never parted.
            if (more && i > 0 && k == m_items.size() && m_from.size() < m_mapping.longestSequence()
                && m_mapping.startsSequence(m_from.front()))
                return m_items[i].offset;
            const Mapping::Match match = m_mapping.matchSequence(m_from);
            if (match.length > 0) {
                // A match that maps to itself is passed on as unchanged, so it is not reported,
                // but still as a whole, so that its characters do not go through units() one by
                // one.
                const bool same = match.to == std::u16string_view(m_from).substr(0, match.length);
                emit(i, match.length, same ? std::u16string_view() : match.to, in, out, onChange);
                i += match.length - 1;
                continue;
            }
        }
        char16_t to = m_mapping.units()(char16_t(c));
        // The digits are looked for in the input, but the width is read from what was written. If
        // the 1 of 1,234 became U+FF11, the comma becomes U+FF0C; if it ended up as ASCII, the
        // comma does too. An ideographic full stop between digits becomes one of the two ordinary
        // full stops.
        if ((m_protection & ProtectNumbers) && (isFullStop(c) || isComma(c)) && i > 0 && i + 1 < m_items.size()
            && isDigit(m_items[i - 1].c) && isDigit(m_items[i + 1].c)) {
            // The separator takes the width its digit ends up in, even where its own
            // class does not convert: a number is never written in two widths.
            const bool half = m_result[i - 1] < 0x80;
            to = isComma(c) ? (half ? u',' : fullWidthComma) : (half ? u'.' : fullWidthFullStop);
        }
        emit(i, 1, to == c ? std::u16string_view() : std::u16string_view(&to, 1), in, out, onChange);
    }
    return n;
}

// Writes items [first, first + count) as to, or as they are when to is empty, and
// moves the position over them.
void CharacterFilter::emit(std::size_t first, std::size_t count, std::u16string_view to, const unsigned char *in,
                           std::vector<unsigned char> *out, const ChangeFunction &onChange)
{
    const bool changes = !to.empty();
    // Read before the loop moves the position, because a change is reported where it starts.
    const std::uint64_t line = m_position.line(), column = m_position.column(), byte = m_position.byte();
    for (std::size_t i = first; i < first + count; ++i) {
        const char32_t c = m_items[i].c;
        // All items of a replaced sequence record the first unit of the replacement, which is what
        // a separator after them looks at.
        m_result[i] = changes ? to.front() : c <= 0xFFFF ? char16_t(c) : char16_t(0xFFFF);
        if (out && !changes)
            out->insert(out->end(), in + m_items[i].offset, in + m_items[i].offset + m_items[i].length);
        // Moves by the source bytes, so positions refer to the input even where the output has
        // another length.
        m_position.advanceOne(in + m_items[i].offset, m_items[i].length, c);
    }
    if (!changes)
        return;
    // Without out nothing is written, but positions and reports work the same.
    if (out) {
        for (const char16_t unit : to) {
            unsigned char bytes[4];
            out->insert(out->end(), bytes, utf8::encode(unit, bytes));
        }
    }
    if (onChange) {
        Change change{line, column, byte, {}, std::u16string(to)};
        // The cast loses nothing: processPiece() passes a replacement only for items up to U+FFFF.
        for (std::size_t i = first; i < first + count; ++i)
            change.from += char16_t(m_items[i].c);
        onChange(change);
    }
}

// URLs (scheme://..., www....) and e-mail addresses, made of ASCII only.
void CharacterFilter::markAddresses()
{
    const std::size_t m = m_items.size();
    // Items outside ASCII and indexes past the end both read as '\0', which none of the character
    // tests accept, so scans stop there by themselves.
    const auto ch = [this, m](std::size_t i) -> char {
        return i < m && m_items[i].c < 0x80 ? char(m_items[i].c) : '\0';
    };
    const auto mark = [this](std::size_t from, std::size_t to) {
        std::fill(m_guarded.begin() + std::ptrdiff_t(from), m_guarded.begin() + std::ptrdiff_t(to), 1);
    };
    // The end of a URL body that starts at from: punctuation at its end belongs to
    // the sentence, and so does a closing bracket that the URL did not open.
    const auto urlEnd = [&](std::size_t start, std::size_t from) {
        std::size_t e = from;
        while (e < m && isUrlChar(ch(e)))
            ++e;
        while (e > from) {
            const char last = ch(e - 1);
            if (std::string_view(".,;:!?'*").find(last) != std::string_view::npos) {
                --e;
                continue;
            }
            const char open = last == ')' ? '(' : last == ']' ? '[' : last == '}' ? '{' : '\0';
            if (open == '\0')
                break;
            // A URL ending in c_(d) balances and keeps its bracket; one ending in c) without an
            // opening bracket gives -1 and loses it, after which the character before is tested in
            // turn.
            long depth = 0;
            for (std::size_t k = start; k < e; ++k)
                depth += ch(k) == open ? 1 : ch(k) == last ? -1 : 0;
            if (depth >= 0)
                break;
            --e;
        }
        return e;
    };

    for (std::size_t i = 0; i < m; ++i) {
        if (ch(i) == ':' && ch(i + 1) == '/' && ch(i + 2) == '/') {
            // Walks back from the colon over scheme characters, then forward to the first letter,
            // since a scheme starts with one: 2+ftp is taken from the f.
            std::size_t s = i;
            while (s > 0 && isSchemeChar(ch(s - 1)))
                --s;
            while (s < i && !isAlpha(ch(s)))
                ++s;
            const std::size_t e = urlEnd(s, i + 3);
            // Asks for at least one scheme letter, and for something after the slashes once the
            // end is trimmed.
            if (s < i && e > i + 3) {
                mark(s, e);
                // The loop's own ++i then lands on e, the first item after the address.
                i = e - 1;
            }
        } else if (lower(ch(i)) == 'w' && lower(ch(i + 1)) == 'w' && lower(ch(i + 2)) == 'w' && ch(i + 3) == '.'
                   && (i == 0 || !isSchemeChar(ch(i - 1)))) {
            const std::size_t e = urlEnd(i, i + 4);
            if (e > i + 4) {
                mark(i, e);
                i = e - 1;
            }
        } else if (ch(i) == '@') {
            std::size_t s = i;
            while (s > 0 && isLocalChar(ch(s - 1)))
                --s;
            while (s < i && ch(s) == '.')
                ++s;
            std::size_t e = i + 1;
            while (e < m && isDomainChar(ch(e)))
                ++e;
            while (e > i + 1 && (ch(e - 1) == '.' || ch(e - 1) == '-'))
                --e;
            bool dotted = false;
            // Looks for a dot that is neither first nor last in the domain: b.co passes, b alone
            // does not.
            for (std::size_t k = i + 2; k + 1 < e; ++k)
                dotted = dotted || ch(k) == '.';
            if (s < i && isAlnum(ch(i + 1)) && dotted) {
                mark(s, e);
                i = e - 1;
            }
        }
    }
}

} // namespace morvik::converter
