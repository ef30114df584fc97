// The command-line filter's UTF-8 path against decode, convert, encode: every stretch
// of well-formed UTF-8 must come out as the QString routines convert it, every other
// byte as it went in, wherever the input is cut into reads.
//
// Input: byte 0 picks the direction (bit 0) and how many of the next bytes are read
// lengths (bits 1-3); the read lengths are used in turn; the rest is the text.

#include "utf8reference.h"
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
    const QByteArray expected = convertWellFormedStretches(
        QByteArray(reinterpret_cast<const char *>(copy.data()), qsizetype(n)),
        direction == Direction::ToFull ? ToFullWidth : ToHalfWidth);
    check(byChunks(filters[index], copy.data(), n, reads) == expected);
    check(byStream(converters[index], copy.data(), n, reads) == expected);
    return 0;
}
