#pragma once

#include "engine/utf8widthfilter.h"
#include "rules/unitmapping.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Text that is not UTF-8: UTF-16 with a byte-order mark, and the first look at a file
// that tells whether it is UTF-8 at all.
namespace morvik::converter {

enum class ByteOrder { Little, Big };

// FF FE or FE FF at the start of data; data must hold at least two bytes to tell.
std::optional<ByteOrder> byteOrderMark(const unsigned char *data, std::size_t size) noexcept;

// Reads the first bytes of an input ahead of the rest, to tell how it is encoded, and
// gives them back as the first bytes that read() returns.
class InputProbe
{
public:
    explicit InputProbe(ReadFunction source);

    // Reads until at least size bytes are held or the input ends; false with errno set
    // when a read fails (what was read before is still given back).
    bool fill(std::size_t size);
    const unsigned char *data() const noexcept { return m_head.data() + m_given; }
    std::size_t size() const noexcept { return m_head.size() - m_given; }

    long read(unsigned char *buffer, std::size_t size);

private:
    ReadFunction m_source;
    std::vector<unsigned char> m_head;
    std::size_t m_given = 0;
    bool m_ended = false;
};

// Counts the invalid UTF-8 sequences in the first bytes of an input, as they go by.
class Utf8Sniffer
{
public:
    static constexpr std::size_t window = 64 * 1024;
    // More invalid sequences than this in the window: clearly not UTF-8. A few stray
    // bytes in a UTF-8 file stay below it; a file in a legacy CJK encoding has hundreds.
    static constexpr std::size_t tolerated = 8;

    void feed(const unsigned char *data, std::size_t size);
    // Counts what is held; an incomplete sequence at the end of the window is not an error.
    std::size_t invalidSequences(bool atEnd) const noexcept;
    bool full() const noexcept { return m_bytes.size() == window; }
    bool clearlyNotUtf8(bool atEnd) const noexcept { return invalidSequences(atEnd) > tolerated; }
    const unsigned char *data() const noexcept { return m_bytes.data(); }
    std::size_t size() const noexcept { return m_bytes.size(); }

private:
    std::vector<unsigned char> m_bytes;
};

// The width conversion on UTF-16 byte streams, unit for unit as the routines convert:
// the kernel itself when the mapping is the kernel's, the mapping's table otherwise.
// The mark is a unit like any other (U+FEFF never changes), so it is written back as
// it came. An odd last byte has no unit and is copied as it is.
class Utf16StreamConverter
{
public:
    static constexpr std::size_t defaultChunkSize = 128 * 1024;
    Utf16StreamConverter(const UnitMapping &mapping, ByteOrder order, std::size_t chunkSize = defaultChunkSize);

    // As StreamConverter::run.
    StreamResult run(const ReadFunction &read, const WriteFunction &write);

    // Converts units in place; they are in the converter's byte order.
    void convertUnits(char16_t *units, std::size_t n) const noexcept;

private:
    UnitMapping m_mapping;
    bool m_swapped;
    std::size_t m_chunkSize;
    std::vector<char16_t> m_buffer;
};

// UTF-16 to UTF-8 and back, so that what works on UTF-8 text (checks, protected
// numbers and addresses) works on UTF-16 as well. A surrogate without its partner
// becomes the three bytes that UTF-8 would give its value, and comes back as that unit,
// so that every unit survives the round trip. An odd last byte is held back: the
// caller writes it after the text with Utf16Encoder::finish().
class Utf16Decoder
{
public:
    Utf16Decoder(ByteOrder order, ReadFunction source, std::size_t chunkSize = Utf16StreamConverter::defaultChunkSize);

    // UTF-8 of the next units: the count, 0 at end of input, or -1 with errno set.
    long read(unsigned char *buffer, std::size_t size);
    std::optional<unsigned char> oddLastByte() const noexcept { return m_oddLastByte; }

private:
    bool decodeMore();

    bool m_swapped;
    ReadFunction m_source;
    std::vector<unsigned char> m_input;
    std::size_t m_carried = 0;
    std::vector<unsigned char> m_output;
    std::size_t m_outputStart = 0, m_outputEnd = 0;
    bool m_ended = false;
    std::optional<unsigned char> m_oddLastByte;
};

class Utf16Encoder
{
public:
    Utf16Encoder(ByteOrder order, WriteFunction sink);

    // Takes UTF-8 as the decoder gives it, in pieces of any size; false with errno set
    // when the sink fails.
    bool write(const unsigned char *data, std::size_t size);
    // Writes what is left, then the odd last byte if there is one.
    bool finish(std::optional<unsigned char> oddLastByte);

private:
    bool m_swapped;
    WriteFunction m_sink;
    unsigned char m_carried[4] = {};
    std::size_t m_carriedSize = 0;
    std::vector<unsigned char> m_output;
};

// The UTF-8 of one code point, for messages (surrogates as their three bytes).
std::string utf8Of(char32_t c);

} // namespace morvik::converter
