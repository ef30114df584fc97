#include "engine/utf8filterkernel.h"

#include <cstring>

// The byte-table filter: every well-formed sequence of up to three bytes is decoded
// and written through the table, whether it changes or not; everything else is copied.

namespace morvik::converter::utf8reference {
namespace {

enum class Kind { Copy, Wait, Sequence };

// What starts at in[p]: a well-formed sequence of up to three bytes (its code unit
// and length), a byte to copy, or (unless atEnd) the start of a sequence cut short.
Kind next(Direction direction, const unsigned char *in, std::size_t p, std::size_t n, bool atEnd, char16_t &c,
          std::size_t &size) noexcept
{
    const unsigned b = in[p];
    if (b < 0x80) {
        c = char16_t(b);
        size = 1;
        return Kind::Sequence;
    }
    // Four-byte sequences never change, and continuation bytes never start one.
    if (b < 0xC2 || b > 0xEF)
        return Kind::Copy;
    size = b < 0xE0 ? 2 : 3;
    // The second byte's range excludes overlong forms (E0) and surrogates (ED).
    const unsigned low = b == 0xE0 ? 0xA0 : 0x80;
    const unsigned high = b == 0xED ? 0x9F : 0xBF;
    if (n - p < size) {
        // Wait only while what is there can still become a sequence that changes.
        bool mayChange = false;
        if (n - p > 1) {
            mayChange = Utf8WidthFilter::mayStartChange(direction, b, in[p + 1]);
        } else {
            for (unsigned second = 0x80; second <= 0xBF && !mayChange; ++second)
                mayChange = Utf8WidthFilter::mayStartChange(direction, b, second);
        }
        return mayChange && !atEnd ? Kind::Wait : Kind::Copy;
    }
    const unsigned b1 = in[p + 1];
    const unsigned b2 = size == 3 ? in[p + 2] : 0x80;
    if (b1 < low || b1 > high || (b2 & 0xC0) != 0x80)
        return Kind::Copy;
    c = size == 2 ? char16_t(((b & 0x1F) << 6) | (b1 & 0x3F))
                  : char16_t(((b & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
    return Kind::Sequence;
}

} // namespace

Utf8WidthFilter::Step convert(const Utf8FilterTables &tables, const unsigned char *in, std::size_t n, unsigned char *out,
                              bool atEnd) noexcept
{
    std::size_t p = 0;
    unsigned char *o = out;
    while (p < n) {
        char16_t c = 0;
        std::size_t size = 1;
        switch (next(tables.direction, in, p, n, atEnd, c, size)) {
        case Kind::Wait:
            return {p, std::size_t(o - out)};
        case Kind::Copy:
            *o++ = in[p++];
            break;
        case Kind::Sequence: {
            const Utf8Bytes &entry = tables.unit[c];
            std::memcpy(o, entry.data(), 4);
            o += entry[3];
            p += size;
            break;
        }
        }
    }
    return {p, std::size_t(o - out)};
}

Utf8WidthFilter::Find findChange(const Utf8FilterTables &tables, const unsigned char *in, std::size_t n,
                                 bool atEnd) noexcept
{
    std::size_t p = 0;
    while (p < n) {
        char16_t c = 0;
        std::size_t size = 1;
        switch (next(tables.direction, in, p, n, atEnd, c, size)) {
        case Kind::Wait:
            return {p, 0};
        case Kind::Copy:
            ++p;
            break;
        case Kind::Sequence: {
            const Utf8Bytes &entry = tables.unit[c];
            if (entry[3] != size || std::memcmp(entry.data(), in + p, size) != 0)
                return {p, size};
            p += size;
            break;
        }
        }
    }
    return {n, 0};
}

} // namespace morvik::converter::utf8reference
