// The command-line filter's UTF-16 paths against the QString routines: the unit-for-unit
// converter, and the way through UTF-8 that checks and protected text take, must both
// give what ToFullWidth/ToHalfWidth give, an odd last byte copied, wherever the input
// is cut into reads.
//
// Input: byte 0 picks the direction (bit 0), the byte order (bit 1) and how many of
// the next bytes are read lengths (bits 2-4); the read lengths are used in turn; the
// rest is the UTF-16 text.

#include "encodings/textencoding.h"
#include "engine/utf8widthfilter.h"
#include "widthconversion.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace morvik::converter;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

struct Source {
    const std::uint8_t *text;
    std::size_t n;
    const std::vector<std::size_t> *reads;
    std::size_t position = 0;
    std::size_t next = 0;
    long operator()(unsigned char *buffer, std::size_t size)
    {
        const std::size_t count = std::min({size, (*reads)[next++ % reads->size()], n - position});
        if (count > 0)
            std::memcpy(buffer, text + position, count);
        position += count;
        return long(count);
    }
};

struct Sink {
    QByteArray *out;
    bool operator()(const unsigned char *data, std::size_t size)
    {
        out->append(reinterpret_cast<const char *>(data), qsizetype(size));
        return true;
    }
};

char16_t unitAt(const std::uint8_t *p, ByteOrder order)
{
    return order == ByteOrder::Little ? char16_t(p[0] | (p[1] << 8)) : char16_t((p[0] << 8) | p[1]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static Utf16StreamConverter converters[2][2] = {
        {Utf16StreamConverter(UnitMapping::kernel(Direction::ToFull), ByteOrder::Little, 6),
         Utf16StreamConverter(UnitMapping::kernel(Direction::ToFull), ByteOrder::Big, 6)},
        {Utf16StreamConverter(UnitMapping::kernel(Direction::ToHalf), ByteOrder::Little, 6),
         Utf16StreamConverter(UnitMapping::kernel(Direction::ToHalf), ByteOrder::Big, 6)}};
    // A small chunk size, so that reads end inside sequences often.
    static StreamConverter utf8Converters[] = {StreamConverter(Direction::ToFull, 7), StreamConverter(Direction::ToHalf, 7)};

    if (size == 0)
        return 0;
    const unsigned way = data[0] & 1;
    const unsigned orderIndex = (data[0] >> 1) & 1;
    const Direction direction = way == 0 ? Direction::ToFull : Direction::ToHalf;
    const ByteOrder order = orderIndex == 0 ? ByteOrder::Little : ByteOrder::Big;
    const std::size_t lengthBytes = std::min<std::size_t>((data[0] >> 2) & 7, size - 1);
    std::vector<std::size_t> reads;
    for (std::size_t i = 0; i < lengthBytes; ++i)
        reads.push_back(std::size_t(data[1 + i]) % 16 + 1); // a read of 0 bytes would end the input
    const std::size_t n = size - 1 - lengthBytes;
    if (reads.empty())
        reads.push_back(n + 1);
    // The text in a buffer of its own size, so that reading past it is caught.
    const std::vector<std::uint8_t> text(data + 1 + lengthBytes, data + size);

    QString units;
    for (std::size_t i = 0; i + 1 < n; i += 2)
        units += QChar(unitAt(text.data() + i, order));
    QString converted;
    if (direction == Direction::ToFull)
        ToFullWidth(units, converted);
    else
        ToHalfWidth(units, converted);
    QByteArray expected;
    for (const QChar c : converted) {
        const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xFF);
        expected += order == ByteOrder::Little ? low : high;
        expected += order == ByteOrder::Little ? high : low;
    }
    if (n % 2 == 1)
        expected += char(text[n - 1]);

    QByteArray direct;
    const StreamResult result = converters[way][orderIndex].run(Source{text.data(), n, &reads}, Sink{&direct});
    check(result.status == StreamResult::Done);
    check(direct == expected);

    // Through UTF-8, as with --check and --protect: lone surrogates must survive.
    QByteArray viaUtf8;
    Utf16Decoder decoder(order, Source{text.data(), n, &reads}, 5);
    Utf16Encoder encoder(order, Sink{&viaUtf8});
    const StreamResult utf8Result = utf8Converters[way].run([&](unsigned char *b, std::size_t s) { return decoder.read(b, s); },
                                             [&](const unsigned char *d, std::size_t s) { return encoder.write(d, s); });
    check(utf8Result.status == StreamResult::Done);
    check(encoder.finish(decoder.oddLastByte()));
    check(viaUtf8 == expected);
    return 0;
}
