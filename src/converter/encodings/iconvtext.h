#pragma once

#include "options.h"
#include "engine/utf8widthfilter.h"
#include "rules/directives.h"
#include "rules/unitmapping.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// Text in any encoding that the C library's iconv knows (GB18030, GBK, BIG5,
// SHIFT_JIS...): decoded, converted and encoded back into the same encoding. Builds
// without iconv have these classes too, but making one throws.
namespace morvik::converter {

bool haveIconv() noexcept;

struct EncodingError {
    enum Kind { Undecodable, Unencodable };
    Kind kind = Undecodable;
    std::uint64_t offset = 0; // Undecodable: the first byte that does not decode
    std::uint64_t line = 0;   // Unencodable: 1-based, the column counted in characters
    std::uint64_t column = 0;
    char32_t character = 0;

    // "line 3, column 7: U+FF5E '～' cannot be written in SHIFT_JIS", or
    // "the bytes at offset 12 are not valid GBK".
    Message describe(const std::string &encoding) const;
};

// Counts lines and columns of the decoded text as it goes by; columns in characters.
class TextPosition
{
public:
    void advance(const char16_t *units, std::size_t n) noexcept;
    void advance(const unsigned char *utf8, std::size_t n) noexcept;
    std::uint64_t line() const noexcept { return m_line; }
    std::uint64_t column() const noexcept { return m_column; }

private:
    std::uint64_t m_line = 1;
    std::uint64_t m_column = 1;
};

struct IconvHandle;
struct IconvHandleDeleter {
    void operator()(IconvHandle *handle) const noexcept;
};
using IconvPointer = std::unique_ptr<IconvHandle, IconvHandleDeleter>;

// Opens a conversion from one encoding to another, one of which is the user's
// encoding; throws std::invalid_argument naming it when iconv does not know it, or
// when there is no iconv.
IconvPointer openIconv(const std::string &to, const std::string &from, const std::string &encoding);

// True when the encoding's text holds NUL bytes (UTF-16, UTF-32): then a NUL byte
// does not mark a file as binary. False for an encoding iconv does not know.
bool encodingHasNulBytes(const std::string &encoding);

// Whether characters can be written in an encoding, one at a time: what a check asks
// of each character that it finds would change.
class IconvCharacterTest
{
public:
    // Throws std::invalid_argument as openIconv() does.
    explicit IconvCharacterTest(const std::string &encoding);
    bool encodable(char16_t c);

private:
    IconvPointer m_encoder;
    std::vector<signed char> m_known; // by unit: 1 encodable, 0 not, -1 not yet asked
};

// Whether data decodes in the encoding; false when iconv does not know it. Unless
// atEnd, a character cut short at the end of data is no fault.
bool decodesIn(const std::string &encoding, const unsigned char *data, std::size_t size, bool atEnd);

// Decodes whole texts into code points, with one conversion opened once.
class IconvCodePoints
{
public:
    // Throws std::invalid_argument as openIconv() does.
    explicit IconvCodePoints(const std::string &encoding);

    // The code points of data[0..size) into out; false when it does not decode. Unless
    // atEnd, a character cut short at the end of data is no fault (and is left out).
    bool decode(const unsigned char *data, std::size_t size, bool atEnd, std::u32string &out);

private:
    IconvPointer m_decoder;
};

struct EncodedResult {
    StreamResult stream;
    std::optional<EncodingError> error; // set: nothing more was written
};

// The width conversion of one whole input in the named encoding, with a fixed
// mapping. Stretches of input where nothing changes are written back as their
// original bytes, so the encoder runs only where something changed.
class IconvStreamConverter
{
public:
    static constexpr std::size_t defaultChunkSize = 128 * 1024;
    IconvStreamConverter(const std::string &encoding, const UnitMapping &mapping,
                         std::size_t chunkSize = defaultChunkSize);

    // True when some character that the mapping makes cannot be written in the
    // encoding: only then can converting a text that decodes fail.
    bool mayFailToEncode() const noexcept { return m_mayFailToEncode; }
    // Whether the encoding can hold c.
    bool canEncode(char16_t c);

    // Whether run() reads the text's directives (directives.h): in an encoding whose
    // line breaks and ASCII letters are single bytes of their own (CP932, GBK, BIG5,
    // EUC-JP...), not in UTF-16 or one with shift states. A caller converts text in the
    // others another way.
    bool readsDirectives() const noexcept { return m_linesByBytes; }

    // Like StreamConverter::run; on an encoding error, what was converted before it
    // has been written and nothing after.
    EncodedResult run(const ReadFunction &read, const WriteFunction &write);

private:
    bool mapUnits(char16_t *units, std::size_t n) const noexcept;
    // Encoding a character alone, once, and keeping its bytes makes encoding a
    // block a copy per character instead of a call into the converter.
    struct Encoded {
        static constexpr unsigned char unknown = 0xFF, unencodable = 0xFE, contextual = 0xFD;
        unsigned char bytes[7] = {};
        unsigned char length = unknown;
    };
    Encoded encodeAlone(const char16_t *units, std::size_t n);
    const Encoded &encodedOf(const char16_t *units, std::size_t n);
    static_assert(sizeof(Encoded) == 8, "a character's bytes are copied as one eight-byte word");
    unsigned char *reserveOutput(std::size_t more);
    bool encodeByCache(const char16_t *units, std::size_t n, TextPosition position, EncodedResult &result);
    bool encodeByIconv(const char16_t *units, std::size_t n, TextPosition position, EncodedResult &result);

    std::string m_encoding;
    UnitMapping m_mapping;
    std::size_t m_chunkSize;
    IconvPointer m_decoder, m_encoder, m_single;
    bool m_stateful = false;
    bool m_linesByBytes = false;
    bool m_mayFailToEncode = false;
    Directives m_directives;
    std::vector<unsigned char> m_input;
    std::vector<char32_t> m_codePoints;
    std::vector<char16_t> m_units;
    std::vector<Encoded> m_cache;
    std::unordered_map<char32_t, Encoded> m_supplementary;
    Encoded m_uncached;
    std::vector<unsigned char> m_output;
    std::size_t m_outputSize = 0;
};

// The encoding to UTF-8 as a reader, for what works on UTF-8 text (checks, protected
// numbers and addresses).
class IconvDecoder
{
public:
    IconvDecoder(const std::string &encoding, ReadFunction source, std::size_t chunkSize = 64 * 1024);

    // UTF-8: the count, 0 at end of input, or -1 with errno set; errno is EILSEQ
    // when the input does not decode, and error() tells where. size must hold one
    // character (four bytes).
    long read(unsigned char *buffer, std::size_t size);
    const std::optional<EncodingError> &error() const noexcept { return m_error; }

private:
    IconvPointer m_decoder;
    ReadFunction m_source;
    std::vector<unsigned char> m_input;
    std::size_t m_start = 0, m_end = 0;
    std::uint64_t m_offset = 0; // of m_input[m_start] in the input
    bool m_ended = false;
    std::optional<EncodingError> m_error;
};

// UTF-8 back into the encoding, as a writer.
class IconvEncoder
{
public:
    IconvEncoder(const std::string &encoding, WriteFunction sink);

    // false with errno set when the sink fails, or with EILSEQ when a character
    // cannot be written in the encoding, and error() tells which.
    bool write(const unsigned char *data, std::size_t size);
    bool finish();
    const std::optional<EncodingError> &error() const noexcept { return m_error; }

private:
    bool convert(const char *data, std::size_t size, bool flush);

    IconvPointer m_encoder;
    WriteFunction m_sink;
    std::vector<char> m_carried;
    std::vector<char> m_output;
    TextPosition m_position;
    std::optional<EncodingError> m_error;
};

} // namespace morvik::converter
