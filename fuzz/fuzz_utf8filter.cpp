// The command-line filter's UTF-8 path against decode, convert, encode: every stretch
// of well-formed UTF-8 must come out as the QString routines convert it, every other
// byte as it went in, wherever the input is cut into reads.
//
// Input: byte 0 picks the direction (bit 0) and how many of the next bytes are read
// lengths (bits 1-3); the read lengths are used in turn; the rest is the text.

#include "utf8widthfilter.h"
#include "widthconversion.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using morvik::cli::Direction;
using morvik::cli::StreamConverter;
using morvik::cli::StreamResult;
using morvik::cli::Utf8WidthFilter;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// Length of the well-formed sequence at text[i] (Unicode's table of well-formed byte
// sequences), or 0 when the byte there starts none.
std::size_t wellFormedLength(const std::uint8_t *text, std::size_t n, std::size_t i)
{
    const auto in = [&](std::size_t k, unsigned low, unsigned high) { return k < n && text[k] >= low && text[k] <= high; };
    const unsigned b = text[i];
    if (b < 0x80)
        return 1;
    if (b >= 0xC2 && b <= 0xDF)
        return in(i + 1, 0x80, 0xBF) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        const bool second = in(i + 1, b == 0xE0 ? 0xA0 : 0x80, b == 0xED ? 0x9F : 0xBF);
        return second && in(i + 2, 0x80, 0xBF) ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        const bool second = in(i + 1, b == 0xF0 ? 0x90 : 0x80, b == 0xF4 ? 0x8F : 0xBF);
        return second && in(i + 2, 0x80, 0xBF) && in(i + 3, 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

QByteArray reference(Direction direction, const std::uint8_t *text, std::size_t n)
{
    QByteArray out;
    std::size_t i = 0;
    while (i < n) {
        std::size_t end = i;
        while (end < n) {
            const std::size_t length = wellFormedLength(text, n, end);
            if (length == 0)
                break;
            end += length;
        }
        const QString decoded = QString::fromUtf8(reinterpret_cast<const char *>(text + i), qsizetype(end - i));
        QString converted;
        if (direction == Direction::ToFull)
            ToFullWidth(decoded, converted);
        else
            ToHalfWidth(decoded, converted);
        out += converted.toUtf8();
        if (end < n)
            out += char(text[end++]);
        i = end;
    }
    return out;
}

// Utf8WidthFilter::convert called as its comment says, with each chunk and its output
// in buffers of exactly the documented size, so that a read or write past them is
// caught by AddressSanitizer.
QByteArray byChunks(const Utf8WidthFilter &filter, const std::uint8_t *text, std::size_t n,
                    const std::vector<std::size_t> &reads)
{
    QByteArray out;
    std::vector<std::uint8_t> carried;
    std::size_t position = 0;
    std::size_t next = 0;
    for (;;) {
        const std::size_t read = std::min(reads[next++ % reads.size()], n - position);
        const bool atEnd = read == 0;
        std::vector<std::uint8_t> chunk(carried);
        chunk.insert(chunk.end(), text + position, text + position + read);
        position += read;

        std::vector<std::uint8_t> output(Utf8WidthFilter::outputBound(chunk.size()));
        const Utf8WidthFilter::Step step = filter.convert(chunk.data(), chunk.size(), output.data(), atEnd);
        check(step.consumed <= chunk.size() && step.written <= 3 * step.consumed);
        check(atEnd ? step.consumed == chunk.size() : chunk.size() - step.consumed <= Utf8WidthFilter::maxCarry);
        out.append(reinterpret_cast<const char *>(output.data()), qsizetype(step.written));
        if (atEnd)
            return out;
        carried.assign(chunk.begin() + std::ptrdiff_t(step.consumed), chunk.end());
    }
}

// The converter the program uses, with reads that return the given lengths.
QByteArray byStream(StreamConverter &converter, const std::uint8_t *text, std::size_t n,
                    const std::vector<std::size_t> &reads)
{
    QByteArray out;
    std::size_t position = 0;
    std::size_t next = 0;
    const StreamResult result = converter.run(
        [&](unsigned char *buffer, std::size_t size) {
            const std::size_t count = std::min({size, reads[next++ % reads.size()], n - position});
            std::copy(text + position, text + position + count, buffer);
            position += count;
            return long(count);
        },
        [&](const unsigned char *data, std::size_t size) {
            out.append(reinterpret_cast<const char *>(data), qsizetype(size));
            return true;
        });
    check(result.status == StreamResult::Done);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Making a filter builds its tables from the kernel: once per direction.
    static const Utf8WidthFilter filters[] = {Utf8WidthFilter(Direction::ToFull), Utf8WidthFilter(Direction::ToHalf)};
    // A small chunk size, so that reads end inside sequences often.
    static StreamConverter converters[] = {StreamConverter(Direction::ToFull, 61), StreamConverter(Direction::ToHalf, 61)};

    if (size == 0)
        return 0;
    const unsigned index = data[0] & 1;
    const Direction direction = index == 0 ? Direction::ToFull : Direction::ToHalf;
    const std::size_t lengthBytes = std::min<std::size_t>((data[0] >> 1) & 7, size - 1);
    std::vector<std::size_t> reads;
    for (std::size_t i = 0; i < lengthBytes; ++i)
        reads.push_back(std::size_t(data[1 + i]) + 1); // a read of 0 bytes would end the input
    const std::uint8_t *text = data + 1 + lengthBytes;
    const std::size_t n = size - 1 - lengthBytes;
    if (reads.empty())
        reads.push_back(n + 1);

    // The text in a buffer of its own size, so that reading past it is caught.
    const std::vector<std::uint8_t> copy(text, text + n);
    const QByteArray expected = reference(direction, copy.data(), n);
    check(byChunks(filters[index], copy.data(), n, reads) == expected);
    check(byStream(converters[index], copy.data(), n, reads) == expected);
    return 0;
}
