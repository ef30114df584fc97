#include "encodings/iconvtext.h"

#include "encodings/textencoding.h"
#include "widthkernel.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <utility>

#if MORVIK_HAVE_ICONV
#include <iconv.h>
#endif

namespace morvik::converter {

#if MORVIK_HAVE_ICONV
struct IconvHandle {
    iconv_t cd;
};

bool haveIconv() noexcept
{
    return true;
}

void IconvHandleDeleter::operator()(IconvHandle *handle) const noexcept
{
    iconv_close(handle->cd);
    delete handle;
}

IconvPointer openIconv(const std::string &to, const std::string &from, const std::string &encoding)
{
    const iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == iconv_t(-1))
        throw std::invalid_argument("unknown encoding '" + encoding + "'");
    return IconvPointer(new IconvHandle{cd});
}

namespace {
// The call as POSIX declares it; null in means: back to the initial state, writing
// what that takes (and what a converter still holds) to out.
std::size_t convert(IconvHandle &handle, const char **in, std::size_t *inLeft, char **out, std::size_t *outLeft) noexcept
{
    return iconv(handle.cd, const_cast<char **>(in), inLeft, out, outLeft);
}
} // namespace
#else
struct IconvHandle {
};

bool haveIconv() noexcept
{
    return false;
}

void IconvHandleDeleter::operator()(IconvHandle *handle) const noexcept
{
    delete handle;
}

IconvPointer openIconv(const std::string &, const std::string &, const std::string &)
{
    throw std::invalid_argument("this build of morvik-convert cannot convert other encodings (it has no iconv)");
}

namespace {
std::size_t convert(IconvHandle &, const char **, std::size_t *, char **, std::size_t *) noexcept
{
    errno = EINVAL;
    return std::size_t(-1);
}
} // namespace
#endif

namespace {

// UTF-16 of code points that iconv has decoded; returns the number of units.
std::size_t toUnits(const char32_t *codePoints, std::size_t n, char16_t *units) noexcept
{
    char16_t *out = units;
    for (std::size_t i = 0; i < n; ++i) {
        const char32_t c = codePoints[i];
        if (c < 0x10000) {
            *out++ = char16_t(c);
        } else {
            *out++ = char16_t(0xD800 + ((c - 0x10000) >> 10));
            *out++ = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return std::size_t(out - units);
}

constexpr const char *hostUtf16 = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? "UTF-16LE" : "UTF-16BE";
// Where wchar_t holds code points, decoding to it takes glibc one step instead of two
// (its pivot is that form); the units are made from the code points here.
constexpr bool decodesToCodePoints = sizeof(wchar_t) == 4;
constexpr const char *decodedForm = decodesToCodePoints ? "WCHAR_T" : hostUtf16;
constexpr std::size_t failed = std::size_t(-1);
// A longer line is seen in pieces of this size, as the UTF-8 filter sees its lines.
constexpr std::size_t maxLine = StreamConverter::defaultChunkSize;
constexpr const char *hostUtf32 = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? "UTF-32LE" : "UTF-32BE";

// The code point at p, which iconv has decoded or been given as UTF-8.
char32_t codePointAt(const unsigned char *p, std::size_t n) noexcept
{
    const unsigned b = p[0];
    const std::size_t size = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (size > n)
        return b;
    char32_t c = size == 1 ? b : size == 2 ? (b & 0x1F) : size == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t i = 1; i < size; ++i)
        c = (c << 6) | (p[i] & 0x3F);
    return c;
}

char32_t codePointAt(const char16_t *units, std::size_t n) noexcept
{
    const char16_t u = units[0];
    if (u >= 0xD800 && u <= 0xDBFF && n > 1 && units[1] >= 0xDC00 && units[1] <= 0xDFFF)
        return 0x10000 + ((char32_t(u) - 0xD800) << 10) + (units[1] - 0xDC00);
    return u;
}

// Whether c alone can be written in the encoding that encoder writes.
bool encodable(IconvHandle &encoder, char16_t c)
{
    char buffer[64];
    const char *in = reinterpret_cast<const char *>(&c);
    std::size_t inLeft = 2;
    char *out = buffer;
    std::size_t outLeft = sizeof buffer;
    const bool ok = convert(encoder, &in, &inLeft, &out, &outLeft) != failed;
    convert(encoder, nullptr, nullptr, nullptr, nullptr);
    return ok;
}

// Encodes units with a fresh state each time; used to tell whether an encoding has
// a state (a mark written first, shift sequences), which rules out copying bytes.
std::string encodeFresh(IconvHandle &encoder, std::u16string_view units, bool reset)
{
    char buffer[64];
    const char *in = reinterpret_cast<const char *>(units.data());
    std::size_t inLeft = 2 * units.size();
    char *out = buffer;
    std::size_t outLeft = sizeof buffer;
    convert(encoder, &in, &inLeft, &out, &outLeft);
    if (reset)
        convert(encoder, nullptr, nullptr, &out, &outLeft);
    return std::string(buffer, out);
}

// Directives::completeLines() for a buffer whose first carried bytes hold no line
// break (the rest of a line from the last read): only what was read now is searched,
// so that a long line read in small pieces is not searched again and again.
std::size_t completeLines(const unsigned char *in, std::size_t carried, std::size_t n, bool atEnd) noexcept
{
    if (atEnd)
        return n;
    for (std::size_t i = n; i > carried; --i) {
        if (in[i - 1] == '\n')
            return i;
    }
    return n > maxLine ? n : 0;
}

} // namespace

bool encodingHasNulBytes(const std::string &encoding)
{
    try {
        const IconvPointer encoder = openIconv(encoding, hostUtf16, encoding);
        return encodeFresh(*encoder, u"A", true).find('\0') != std::string::npos;
    } catch (const std::invalid_argument &) {
        return false;
    }
}

IconvCharacterTest::IconvCharacterTest(const std::string &encoding)
    : m_encoder(openIconv(encoding, hostUtf16, encoding))
    , m_known(0x10000, -1)
{
}

bool IconvCharacterTest::encodable(char16_t c)
{
    signed char &known = m_known[c];
    if (known < 0)
        known = morvik::converter::encodable(*m_encoder, c) ? 1 : 0;
    return known == 1;
}

bool decodesIn(const std::string &encoding, const unsigned char *data, std::size_t size, bool atEnd)
{
    IconvPointer decoder;
    try {
        decoder = openIconv(decodedForm, encoding, encoding);
    } catch (const std::invalid_argument &) {
        return false;
    }
    const char *in = reinterpret_cast<const char *>(data);
    std::size_t inLeft = size;
    char buffer[4096];
    for (;;) {
        char *out = buffer;
        std::size_t outLeft = sizeof buffer;
        if (convert(*decoder, &in, &inLeft, &out, &outLeft) != failed)
            return true;
        if (errno == E2BIG)
            continue;
        return errno == EINVAL && !atEnd;
    }
}

IconvCodePoints::IconvCodePoints(const std::string &encoding)
    : m_decoder(openIconv(hostUtf32, encoding, encoding))
{
}

bool IconvCodePoints::decode(const unsigned char *data, std::size_t size, bool atEnd, std::u32string &out)
{
    convert(*m_decoder, nullptr, nullptr, nullptr, nullptr);
    // No encoding here makes more than one code point of a byte.
    out.resize(size + 1);
    const char *in = reinterpret_cast<const char *>(data);
    std::size_t inLeft = size;
    char *outStart = reinterpret_cast<char *>(out.data());
    char *outEnd = outStart;
    std::size_t outLeft = 4 * out.size();
    const std::size_t status = convert(*m_decoder, &in, &inLeft, &outEnd, &outLeft);
    const int error = errno;
    out.resize(std::size_t(outEnd - outStart) / 4);
    return status != failed || (error == EINVAL && !atEnd);
}

Message EncodingError::describe(const std::string &encoding) const
{
    if (kind == Undecodable)
        return Message("the bytes at offset %s are not valid %s", {std::to_string(offset), encoding});
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", unsigned(character));
    return Message("line %s, column %s: %s '%s' cannot be written in %s",
                   {std::to_string(line), std::to_string(column), code, utf8Of(character), encoding});
}

void TextPosition::advance(const char16_t *units, std::size_t n) noexcept
{
    std::size_t lineStart = 0;
    for (std::size_t i = n; i > 0; --i) {
        if (units[i - 1] == u'\n') {
            lineStart = i;
            m_line += std::uint64_t(std::count(units, units + i, u'\n'));
            m_column = 1;
            break;
        }
    }
    for (std::size_t i = lineStart; i < n; ++i)
        m_column += units[i] < 0xDC00 || units[i] > 0xDFFF;
}

void TextPosition::advance(const unsigned char *utf8, std::size_t n) noexcept
{
    std::size_t lineStart = 0;
    for (std::size_t i = n; i > 0; --i) {
        if (utf8[i - 1] == '\n') {
            lineStart = i;
            m_line += std::uint64_t(std::count(utf8, utf8 + i, '\n'));
            m_column = 1;
            break;
        }
    }
    for (std::size_t i = lineStart; i < n; ++i)
        m_column += (utf8[i] & 0xC0) != 0x80;
}

IconvStreamConverter::IconvStreamConverter(const std::string &encoding, const UnitMapping &mapping,
                                           std::size_t chunkSize)
    : m_encoding(encoding)
    , m_mapping(mapping)
    , m_chunkSize(std::max<std::size_t>(chunkSize, 64))
    , m_decoder(openIconv(decodedForm, encoding, encoding))
    , m_encoder(openIconv(encoding, hostUtf16, encoding))
{
    // A mark written once at the start, or a shift state that must be closed, makes
    // the same character come out differently: then every block is encoded.
    m_single = openIconv(encoding, hostUtf16, encoding);
    IconvHandle *probe = m_single.get();
    const std::string firstA = encodeFresh(*probe, u"A", false);
    const std::string secondA = encodeFresh(*probe, u"A", false);
    convert(*probe, nullptr, nullptr, nullptr, nullptr);
    const std::string kana = encodeFresh(*probe, u"\u3042", false);
    convert(*probe, nullptr, nullptr, nullptr, nullptr);
    m_stateful = firstA != secondA || kana != encodeFresh(*probe, u"\u3042", true);
    convert(*probe, nullptr, nullptr, nullptr, nullptr);
    for (std::size_t c = 0; c < UnitMapping::size && !m_mayFailToEncode; ++c) {
        const char16_t to = mapping(char16_t(c));
        m_mayFailToEncode = to != c && !encodable(*probe, to);
    }
    // Where a line break is byte 0A and no part of another character, and every
    // character has bytes of its own, the directives can be read in the file's bytes.
    m_linesByBytes = !m_stateful && encodeFresh(*probe, u"\n", true) == "\n" && encodeFresh(*probe, u"m", true) == "m";
    convert(*probe, nullptr, nullptr, nullptr, nullptr);
    // The end of a line, or a character, cut by the end of a read is carried into the
    // next one.
    m_input.resize(maxLine + m_chunkSize + 16);
    // Every code point may take two units.
    m_codePoints.resize(decodesToCodePoints ? m_chunkSize + 16 : 0);
    m_units.resize(2 * m_chunkSize + 32);
    if (!m_stateful)
        m_cache.resize(UnitMapping::size);
}

bool IconvStreamConverter::canEncode(char16_t c)
{
    return encodable(*m_single, c);
}

bool IconvStreamConverter::mapUnits(char16_t *units, std::size_t n) const noexcept
{
    if (m_mapping.isKernel()) {
        const bool toFull = m_mapping.direction() == Direction::ToFull;
        const std::size_t first = toFull ? morvik::findFirstFullWidthChange(units, n)
                                         : morvik::findFirstHalfWidthChange(units, n);
        if (first == n)
            return false;
        if (toFull)
            morvik::toFullWidth(units + first, units + first, n - first);
        else
            morvik::toHalfWidth(units + first, units + first, n - first);
        return true;
    }
    bool changed = false;
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t to = m_mapping(units[i]);
        changed = changed || to != units[i];
        units[i] = to;
    }
    return changed;
}

unsigned char *IconvStreamConverter::reserveOutput(std::size_t more)
{
    if (m_output.size() < m_outputSize + more)
        m_output.resize(m_outputSize + more);
    return m_output.data() + m_outputSize;
}

IconvStreamConverter::Encoded IconvStreamConverter::encodeAlone(const char16_t *units, std::size_t n)
{
    Encoded entry;
    char buffer[64];
    const char *in = reinterpret_cast<const char *>(units);
    std::size_t inLeft = 2 * n;
    char *out = buffer;
    std::size_t outLeft = sizeof buffer;
    const bool ok = convert(*m_single, &in, &inLeft, &out, &outLeft) != failed;
    const std::size_t alone = std::size_t(out - buffer);
    convert(*m_single, nullptr, nullptr, &out, &outLeft);
    // A character that the converter holds back (to combine it with the next one)
    // or that leaves a state behind has no bytes of its own.
    if (!ok) {
        entry.length = Encoded::unencodable;
    } else if (std::size_t(out - buffer) != alone || alone > sizeof entry.bytes) {
        entry.length = Encoded::contextual;
    } else {
        std::memcpy(entry.bytes, buffer, alone);
        entry.length = static_cast<unsigned char>(alone);
    }
    return entry;
}

const IconvStreamConverter::Encoded &IconvStreamConverter::encodedOf(const char16_t *units, std::size_t n)
{
    if (n == 1) {
        Encoded &entry = m_cache[units[0]];
        if (entry.length == Encoded::unknown)
            entry = encodeAlone(units, 1);
        return entry;
    }
    const char32_t c = codePointAt(units, n);
    const auto found = m_supplementary.find(c);
    if (found != m_supplementary.end())
        return found->second;
    // Kept for the characters of a text, but no more than this many.
    if (m_supplementary.size() < 4096)
        return m_supplementary.emplace(c, encodeAlone(units, n)).first->second;
    m_uncached = encodeAlone(units, n);
    return m_uncached;
}

bool IconvStreamConverter::encodeByCache(const char16_t *units, std::size_t n, TextPosition position,
                                         EncodedResult &result)
{
    const std::size_t start = m_outputSize;
    unsigned char *out = reserveOutput(sizeof(Encoded) * n + 64);
    const Encoded *cache = m_cache.data();
    for (std::size_t i = 0; i < n;) {
        const char16_t u = units[i];
        // Most characters were met before: one eight-byte copy each.
        const Encoded known = cache[u];
        if (known.length <= sizeof known.bytes) {
            std::memcpy(out, &known, sizeof known);
            out += known.length;
            ++i;
            continue;
        }
        // iconv decodes whole characters: a surrogate here has its partner.
        const std::size_t size = u >= 0xD800 && u <= 0xDBFF && i + 1 < n ? 2 : 1;
        const Encoded &entry = encodedOf(units + i, size);
        if (entry.length <= sizeof entry.bytes) {
            std::memcpy(out, entry.bytes, sizeof entry.bytes);
            out += entry.length;
            i += size;
            continue;
        }
        if (entry.length == Encoded::unencodable) {
            position.advance(units, i);
            result.error = EncodingError{EncodingError::Unencodable, 0, position.line(), position.column(),
                                         codePointAt(units + i, size)};
            m_outputSize = std::size_t(out - m_output.data());
            return false;
        }
        // A character that needs its neighbours: the whole block goes through the
        // converter.
        m_outputSize = start;
        return encodeByIconv(units, n, position, result);
    }
    m_outputSize = std::size_t(out - m_output.data());
    return true;
}

bool IconvStreamConverter::encodeByIconv(const char16_t *units, std::size_t n, TextPosition position,
                                         EncodedResult &result)
{
    const char *in = reinterpret_cast<const char *>(units);
    std::size_t inLeft = 2 * n;
    for (;;) {
        char *out = reinterpret_cast<char *>(reserveOutput(4 * inLeft + 64));
        std::size_t outLeft = m_output.size() - m_outputSize;
        const char *outStart = out;
        const std::size_t status = inLeft == 0 ? 0 : convert(*m_encoder, &in, &inLeft, &out, &outLeft);
        const int error = errno;
        // A converter that looks ahead (to combine characters) gives back what it
        // holds here, since the bytes that follow may be copied as they are.
        if (status != failed && !m_stateful)
            convert(*m_encoder, nullptr, nullptr, &out, &outLeft);
        m_outputSize += std::size_t(out - outStart);
        if (status != failed)
            return true;
        if (error == E2BIG)
            continue;
        const std::size_t done = std::size_t(in - reinterpret_cast<const char *>(units)) / 2;
        position.advance(units, done);
        result.error = EncodingError{EncodingError::Unencodable, 0, position.line(), position.column(),
                                     codePointAt(units + done, n - done)};
        return false;
    }
}

EncodedResult IconvStreamConverter::run(const ReadFunction &read, const WriteFunction &write)
{
    // Decoding goes in blocks of this much input, so that a block in which nothing
    // changes can be written back as the bytes it came from.
    constexpr std::size_t block = 16 * 1024;
    convert(*m_decoder, nullptr, nullptr, nullptr, nullptr);
    convert(*m_encoder, nullptr, nullptr, nullptr, nullptr);
    m_directives.reset();
    EncodedResult result;
    TextPosition position;
    std::uint64_t offset = 0; // of m_input[0] in the input
    std::size_t carried = 0;
    for (;;) {
        const long got = read(m_input.data() + carried, m_chunkSize);
        if (got < 0) {
            result.stream = {StreamResult::ReadFailed, errno};
            return result;
        }
        const bool atEnd = got == 0;
        const std::size_t n = carried + std::size_t(got);
        m_outputSize = 0;
        std::size_t p = 0;
        bool undecodable = false;
        // [p, end) in blocks; what a directive keeps is decoded, to check it and to
        // count its lines, but written back as it came.
        const auto convertStretch = [&](std::size_t end, bool converts) {
            while (p < end && !undecodable && !result.error) {
                const char *in = reinterpret_cast<const char *>(m_input.data() + p);
                std::size_t inLeft = std::min(block, end - p);
                const bool lastBlock = p + inLeft == end;
                char *const decoded = decodesToCodePoints ? reinterpret_cast<char *>(m_codePoints.data())
                                                          : reinterpret_cast<char *>(m_units.data());
                char *out = decoded;
                std::size_t outLeft = decodesToCodePoints ? 4 * m_codePoints.size() : 2 * m_units.size();
                const std::size_t status = convert(*m_decoder, &in, &inLeft, &out, &outLeft);
                const int error = errno;
                const std::size_t consumed = std::size_t(in - reinterpret_cast<const char *>(m_input.data() + p));
                std::size_t units = std::size_t(out - decoded) / (decodesToCodePoints ? 4 : 2);
                if (decodesToCodePoints)
                    units = toUnits(m_codePoints.data(), units, m_units.data());
                // EINVAL: a character cut short by the end of the block, or of the
                // read; a stretch of whole lines ends with a whole character.
                const bool cut = status == failed && error == EINVAL;
                const bool needsMore = cut && lastBlock && end == n && !atEnd;
                const bool goesOn = (cut && !lastBlock) || (status == failed && error == E2BIG);
                if (status == failed && !needsMore && !(goesOn && consumed > 0))
                    undecodable = true;
                if (consumed > 0) {
                    const TextPosition before = position;
                    if (converts && (mapUnits(m_units.data(), units) || m_stateful)) {
                        const bool encoded = m_stateful ? encodeByIconv(m_units.data(), units, before, result)
                                                        : encodeByCache(m_units.data(), units, before, result);
                        if (!encoded)
                            return;
                    } else {
                        std::memcpy(reserveOutput(consumed), m_input.data() + p, consumed);
                        m_outputSize += consumed;
                    }
                    position.advance(m_units.data(), units);
                }
                p += consumed;
                if (needsMore)
                    return; // the rest comes with the next read
            }
        };
        if (m_linesByBytes) {
            // Directives are read a line at a time (see directives.h): up to the last
            // line break now, the rest with the next read.
            const std::size_t lines = completeLines(m_input.data(), carried, n, atEnd);
            m_directives.split(m_input.data(), lines, [&](const unsigned char *, const unsigned char *stretchEnd,
                                                          bool converts) {
                convertStretch(std::size_t(stretchEnd - m_input.data()), converts);
            });
        } else {
            convertStretch(n, true);
        }
        if (m_outputSize > 0 && !write(m_output.data(), m_outputSize)) {
            result.stream = {StreamResult::WriteFailed, errno};
            return result;
        }
        if (result.error)
            return result;
        if (undecodable) {
            result.error = EncodingError{EncodingError::Undecodable, offset + p, 0, 0, 0};
            return result;
        }
        if (atEnd) {
            char tail[64];
            char *out = tail;
            std::size_t outLeft = sizeof tail;
            convert(*m_encoder, nullptr, nullptr, &out, &outLeft);
            if (out != tail && !write(reinterpret_cast<unsigned char *>(tail), std::size_t(out - tail)))
                result.stream = {StreamResult::WriteFailed, errno};
            return result;
        }
        carried = n - p;
        std::memmove(m_input.data(), m_input.data() + p, carried);
        offset += p;
    }
}

IconvDecoder::IconvDecoder(const std::string &encoding, ReadFunction source, std::size_t chunkSize)
    : m_decoder(openIconv("UTF-8", encoding, encoding))
    , m_source(std::move(source))
    , m_input(std::max<std::size_t>(chunkSize, 64) + 16)
{
}

long IconvDecoder::read(unsigned char *buffer, std::size_t size)
{
    if (m_error) {
        errno = EILSEQ;
        return -1;
    }
    for (;;) {
        const char *in = reinterpret_cast<const char *>(m_input.data() + m_start);
        std::size_t inLeft = m_end - m_start;
        char *out = reinterpret_cast<char *>(buffer);
        std::size_t outLeft = size;
        const std::size_t status = inLeft == 0 ? 0 : convert(*m_decoder, &in, &inLeft, &out, &outLeft);
        const int error = errno;
        const std::size_t consumed = m_end - m_start - inLeft;
        m_start += consumed;
        m_offset += consumed;
        const std::size_t produced = std::size_t(out - reinterpret_cast<char *>(buffer));
        if (produced > 0)
            return long(produced);
        if (status == failed && error != EINVAL) {
            // EILSEQ; or E2BIG, which a buffer too small for one character would give.
            m_error = EncodingError{EncodingError::Undecodable, m_offset, 0, 0, 0};
            errno = EILSEQ;
            return -1;
        }
        if (m_ended) {
            if (m_start < m_end) {
                m_error = EncodingError{EncodingError::Undecodable, m_offset, 0, 0, 0};
                errno = EILSEQ;
                return -1;
            }
            return 0;
        }
        std::memmove(m_input.data(), m_input.data() + m_start, m_end - m_start);
        m_end -= m_start;
        m_start = 0;
        const long got = m_source(m_input.data() + m_end, m_input.size() - m_end);
        if (got < 0)
            return -1;
        m_ended = got == 0;
        m_end += std::size_t(got);
    }
}

IconvEncoder::IconvEncoder(const std::string &encoding, WriteFunction sink)
    : m_encoder(openIconv(encoding, "UTF-8", encoding))
    , m_sink(std::move(sink))
    , m_output(64 * 1024)
{
}

bool IconvEncoder::convert(const char *data, std::size_t size, bool flush)
{
    const char *in = data;
    std::size_t inLeft = size;
    for (;;) {
        char *out = m_output.data();
        std::size_t outLeft = m_output.size();
        const char *start = in;
        const std::size_t status = flush ? morvik::converter::convert(*m_encoder, nullptr, nullptr, &out, &outLeft)
                                         : morvik::converter::convert(*m_encoder, &in, &inLeft, &out, &outLeft);
        const int error = errno;
        m_position.advance(reinterpret_cast<const unsigned char *>(start), std::size_t(in - start));
        if (out != m_output.data()
            && !m_sink(reinterpret_cast<const unsigned char *>(m_output.data()), std::size_t(out - m_output.data())))
            return false;
        if (status != failed)
            return true;
        if (error == E2BIG)
            continue;
        if (error == EINVAL && !flush) {
            m_carried.assign(in, in + inLeft);
            return true;
        }
        m_error = EncodingError{EncodingError::Unencodable, 0, m_position.line(), m_position.column(),
                                codePointAt(reinterpret_cast<const unsigned char *>(in), inLeft)};
        errno = EILSEQ;
        return false;
    }
}

bool IconvEncoder::write(const unsigned char *data, std::size_t size)
{
    if (m_error) {
        errno = EILSEQ;
        return false;
    }
    const char *text = reinterpret_cast<const char *>(data);
    if (!m_carried.empty()) {
        // Completes the character that the last piece cut short.
        const unsigned b = static_cast<unsigned char>(m_carried[0]);
        const std::size_t need = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        const std::size_t take = std::min(need - std::min(need, m_carried.size()), size);
        m_carried.insert(m_carried.end(), text, text + take);
        text += take;
        size -= take;
        if (m_carried.size() < need)
            return true;
        const std::vector<char> piece = std::move(m_carried);
        m_carried.clear();
        if (!convert(piece.data(), piece.size(), false))
            return false;
    }
    return size == 0 || convert(text, size, false);
}

bool IconvEncoder::finish()
{
    if (m_error) {
        errno = EILSEQ;
        return false;
    }
    if (!m_carried.empty()) {
        m_error = EncodingError{EncodingError::Unencodable, 0, m_position.line(), m_position.column(),
                                static_cast<unsigned char>(m_carried[0])};
        errno = EILSEQ;
        return false;
    }
    return convert(nullptr, 0, true);
}

} // namespace morvik::converter
