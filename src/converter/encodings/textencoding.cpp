/*
 * Moves text between UTF-16 bytes, host-order units and UTF-8, and looks ahead at an input to
 * judge its encoding. UTF-16 takes one of two paths: Utf16StreamConverter changes widths on the
 * units in place, while Utf16Decoder and Utf16Encoder wrap work done on UTF-8. All three fix at
 * construction whether units need swapping, and carry cut-off bytes from one chunk to the next. On
 * the second path the caller reads the decoder until it returns 0, since its odd last byte is
 * known only then, and hands that byte to the encoder's finish().
 */
#include "encodings/textencoding.h"

#include "engine/utf8.h"

#include "widthkernel.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace morvik::converter {
namespace {

constexpr bool hostIsLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// On a little-endian host Little gives false and Big gives true; on a big-endian host the answers
// change places.
constexpr bool swappedOnThisHost(ByteOrder order) noexcept
{
    return (order == ByteOrder::Little) != hostIsLittleEndian;
}

// 0x3042 becomes 0x4230. The shift is done in int, so the cast has to drop the bits above 16.
inline char16_t swapped(char16_t u) noexcept
{
    return char16_t((u >> 8) | (u << 8));
}

inline char16_t unitAt(const unsigned char *p, bool swap) noexcept
{
    char16_t u;
    // memcpy reads the unit without needing p to be aligned for char16_t.
    std::memcpy(&u, p, 2);
    return swap ? swapped(u) : u;
}

inline void putUnit(unsigned char *&out, char16_t u, bool swap) noexcept
{
    if (swap)
        u = swapped(u);
    std::memcpy(out, &u, 2);
    out += 2;
}

} // namespace

std::optional<ByteOrder> byteOrderMark(const unsigned char *data, std::size_t size) noexcept
{
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE)
        return ByteOrder::Little;
    if (size >= 2 && data[0] == 0xFE && data[1] == 0xFF)
        return ByteOrder::Big;
    return std::nullopt;
}

std::string utf8Of(char32_t c)
{
    unsigned char bytes[4];
    // encode() returns the end of what it wrote, so the two pointers bound the bytes: U+3042 gives
    // E3 81 82.
    return std::string(bytes, utf8::encode(c, bytes));
}

InputProbe::InputProbe(ReadFunction source)
    : m_source(std::move(source))
{
}

bool InputProbe::fill(std::size_t size)
{
    while (!m_ended && this->size() < size) {
        const std::size_t held = m_head.size();
        // The vector grows to the full request, the source writes behind what is held, and the
        // second resize cuts off what a short read left unused. With 4 bytes held, none given and
        // 10 wanted, it asks for 6.
        m_head.resize(m_given + size);
        const long got = m_source(m_head.data() + held, m_head.size() - held);
        // Saved at once, because the calls below may change errno before the caller sees it.
        const int error = errno;
        m_head.resize(held + std::size_t(std::max(got, 0L)));
        if (got < 0) {
            errno = error;
            return false;
        }
        m_ended = got == 0;
    }
    return true;
}

long InputProbe::read(unsigned char *buffer, std::size_t size)
{
    if (this->size() == 0)
        return m_source(buffer, size);
    // Held and fresh bytes are not mixed in one call, so the caller may get fewer than size before
    // the source is asked again.
    const std::size_t count = std::min(size, this->size());
    std::memcpy(buffer, data(), count);
    m_given += count;
    if (this->size() == 0) {
        m_head.clear();
        m_head.shrink_to_fit();
        m_given = 0;
    }
    return long(count);
}

void Utf8Sniffer::feed(const unsigned char *data, std::size_t size)
{
    // Bytes beyond the window are dropped, so the held size cannot exceed window and the
    // subtraction cannot wrap.
    const std::size_t count = std::min(size, window - m_bytes.size());
    m_bytes.insert(m_bytes.end(), data, data + count);
}

std::size_t Utf8Sniffer::invalidSequences(bool atEnd) const noexcept
{
    std::size_t invalid = 0;
    const unsigned char *p = m_bytes.data();
    const unsigned char *end = p + m_bytes.size();
    while (p < end) {
        const utf8::Sequence sequence = utf8::decode(p, end);
        const std::size_t size = sequence.length;
        const bool incomplete = sequence.incomplete;
        if (size > 0) {
            p += size;
            continue;
        }
        // The next bytes might complete a sequence cut off here, so it counts as an error only
        // when the input is known to end.
        if (incomplete && !atEnd)
            break;
        ++invalid;
        ++p;
    }
    return invalid;
}

// The chunk size is rounded down to even and is at least 2: 7 becomes 6, 0 becomes 2. The buffer
// has one unit more than a chunk, which is room for the odd byte carried in front of a full read.
Utf16StreamConverter::Utf16StreamConverter(const UnitMapping &mapping, ByteOrder order, std::size_t chunkSize)
    : m_mapping(mapping)
    , m_swapped(swappedOnThisHost(order))
    , m_chunkSize(std::max<std::size_t>(chunkSize & ~std::size_t(1), 2))
    , m_buffer(m_chunkSize / 2 + 1)
{
}

void Utf16StreamConverter::convertUnits(char16_t *units, std::size_t n) const noexcept
{
    // The mapping works on host-order values, so foreign units are swapped before it and swapped
    // back after it.
    if (m_swapped) {
        for (std::size_t i = 0; i < n; ++i)
            units[i] = swapped(units[i]);
    }
    if (m_mapping.isKernel()) {
        if (m_mapping.direction() == Direction::ToFull)
            morvik::toFullWidth(units, units, n);
        else
            morvik::toHalfWidth(units, units, n);
    } else {
        for (std::size_t i = 0; i < n; ++i)
            units[i] = m_mapping(units[i]);
    }
    if (m_swapped) {
        for (std::size_t i = 0; i < n; ++i)
            units[i] = swapped(units[i]);
    }
}

StreamResult Utf16StreamConverter::run(const ReadFunction &read, const WriteFunction &write)
{
    // The units are read straight into a char16_t buffer, so the kernel works where
    // the bytes landed. An odd byte left over from one read goes first in the next.
    auto *bytes = reinterpret_cast<unsigned char *>(m_buffer.data());
    std::size_t carried = 0;
    for (;;) {
        const long got = read(bytes + carried, m_chunkSize);
        // Taken before write() runs, which could overwrite errno.
        const int readError = got < 0 ? errno : 0;
        const bool atEnd = got <= 0;
        const std::size_t n = carried + (got > 0 ? std::size_t(got) : 0);
        const std::size_t units = n / 2;
        convertUnits(m_buffer.data(), units);
        // Before the end only whole units go out: 5 bytes read write 4 and carry 1. At the end, or
        // when the read failed, a carried byte is written too, unconverted.
        const std::size_t ready = atEnd ? n : 2 * units;
        if (ready > 0 && !write(bytes, ready))
            return {StreamResult::WriteFailed, errno};
        if (got < 0)
            return {StreamResult::ReadFailed, readError};
        if (atEnd)
            return {};
        carried = n - 2 * units;
        if (carried > 0)
            bytes[0] = bytes[n - 1];
    }
}

// Four spare bytes follow the chunk because up to three can be carried: a high surrogate and half
// of the next unit.
Utf16Decoder::Utf16Decoder(ByteOrder order, ReadFunction source, std::size_t chunkSize)
    : m_swapped(swappedOnThisHost(order))
    , m_source(std::move(source))
    , m_input(std::max<std::size_t>(chunkSize, 8) + 4)
{
    m_output.reserve(2 * m_input.size());
}

bool Utf16Decoder::decodeMore()
{
    const long got = m_source(m_input.data() + m_carried, m_input.size() - 4);
    if (got < 0)
        return false;
    m_ended = got == 0;
    const std::size_t n = m_carried + std::size_t(got);
    const unsigned char *p = m_input.data();
    const unsigned char *end = p + n;
    // Three bytes a unit at most (a pair makes four).
    if (m_output.size() < 3 * (n / 2) + 8)
        m_output.resize(3 * (n / 2) + 8);
    unsigned char *o = m_output.data();
    m_outputStart = 0;
    while (end - p >= 2) {
        const char16_t u = unitAt(p, m_swapped);
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (end - p < 4 && !m_ended)
                break; // its partner may come with the next read
            if (end - p >= 4) {
                const char16_t v = unitAt(p + 2, m_swapped);
                if (v >= 0xDC00 && v <= 0xDFFF) {
                    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                    o = utf8::encode(0x10000 + ((char32_t(u) - 0xD800) << 10) + (v - 0xDC00), o);
                    p += 4;
                    continue;
                }
            }
        }
        o = utf8::encode(u, o);
        p += 2;
    }
    m_outputEnd = std::size_t(o - m_output.data());
    m_carried = std::size_t(end - p);
    // The carried bytes may overlap their new place when little was read, hence memmove.
    std::memmove(m_input.data(), p, m_carried);
    if (m_ended && m_carried == 1) {
        m_oddLastByte = m_input[0];
        m_carried = 0;
    }
    return true;
}

long Utf16Decoder::read(unsigned char *buffer, std::size_t size)
{
    // A loop, since a read can bring too few bytes for a unit and produce no output. The end is
    // tested only once the output is empty, so a final lone surrogate is still delivered.
    while (m_outputStart == m_outputEnd) {
        if (m_ended)
            return 0;
        if (!decodeMore())
            return -1;
    }
    const std::size_t count = std::min(size, m_outputEnd - m_outputStart);
    std::memcpy(buffer, m_output.data() + m_outputStart, count);
    m_outputStart += count;
    return long(count);
}

Utf16Encoder::Utf16Encoder(ByteOrder order, WriteFunction sink)
    : m_swapped(swappedOnThisHost(order))
    , m_sink(std::move(sink))
{
}

bool Utf16Encoder::write(const unsigned char *data, std::size_t size)
{
    // Two bytes a byte at most, and four for the sequence that was carried.
    if (m_output.size() < 2 * size + 8)
        m_output.resize(2 * size + 8);
    unsigned char *o = m_output.data();
    std::size_t i = 0;
    // A sequence that the last piece cut short is completed first.
    while (m_carriedSize > 0 && i < size) {
        // Taken byte by byte, so a sequence may be spread over several pieces; if this one ends
        // too soon, the bytes stay in m_carried.
        m_carried[m_carriedSize++] = data[i++];
        const unsigned char *p = m_carried;
        const unsigned b = p[0];
        const std::size_t need = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        if (m_carriedSize < need)
            continue;
        // Ends the loop, while the bytes that p points to stay in place for the decoding below.
        m_carriedSize = 0;
        if (need == 2) {
            putUnit(o, char16_t(((b & 0x1F) << 6) | (p[1] & 0x3F)), m_swapped);
        } else if (need == 3) {
            putUnit(o, char16_t(((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F)), m_swapped);
        } else {
            const char32_t c = ((b & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
            // U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give D83D and its lower
            // ten, 0x200, give DE00.
            putUnit(o, char16_t(0xD800 + ((c - 0x10000) >> 10)), m_swapped);
            putUnit(o, char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)), m_swapped);
        }
    }
    // The decoder made this UTF-8, and the width conversion changes only whole
    // characters, so every lead byte here starts a complete sequence of its length.
    while (i < size) {
        const unsigned b = data[i];
        const std::size_t need = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        if (size - i < need) {
            // At most three bytes are left. m_carried is free, because the loop above either
            // completed its sequence or used up the piece.
            std::memcpy(m_carried, data + i, size - i);
            m_carriedSize = size - i;
            break;
        }
        const unsigned char *p = data + i;
        if (need == 1) {
            putUnit(o, char16_t(b), m_swapped);
        } else if (need == 2) {
            putUnit(o, char16_t(((b & 0x1F) << 6) | (p[1] & 0x3F)), m_swapped);
        } else if (need == 3) {
            // E3 81 82 gives 0x3042, and ED A0 80 gives 0xD800, which is how a lone surrogate
            // becomes its unit again.
            putUnit(o, char16_t(((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F)), m_swapped);
        } else {
            const char32_t c = ((b & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
            putUnit(o, char16_t(0xD800 + ((c - 0x10000) >> 10)), m_swapped);
            putUnit(o, char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)), m_swapped);
        }
        i += need;
    }
    const std::size_t written = std::size_t(o - m_output.data());
    // A piece that only lengthened the carried sequence makes no units, and the sink is not
    // called.
    return written == 0 || m_sink(m_output.data(), written);
}

bool Utf16Encoder::finish(std::optional<unsigned char> oddLastByte)
{
    m_carriedSize = 0;
    if (!oddLastByte)
        return true;
    const unsigned char byte = *oddLastByte;
    return m_sink(&byte, 1);
}

} // namespace morvik::converter
