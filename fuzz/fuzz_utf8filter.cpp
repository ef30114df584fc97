// The command-line filter's UTF-8 path against decode, convert, encode: every stretch
// of well-formed UTF-8 must come out as the QString routines convert it, every other
// byte as it went in, wherever the input is cut into reads.
//
// Every path of the filter (the vector paths only where the CPU has them) must give
// the reference path's output, for the kernel's mapping and for narrowed ones.
//
// Input: byte 0 picks the direction (bit 0), how many of the next bytes are read
// lengths (bits 1-3) and the mapping (bits 4-5); the read lengths are used in turn;
// the rest is the text.

#include "utf8reference.h"
#include "engine/utf8widthfilter.h"
#include "widthconversion.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using morvik::converter::Direction;
using morvik::converter::StreamConverter;
using morvik::converter::StreamResult;
using morvik::converter::UnitMapping;
using morvik::converter::Utf8WidthFilter;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// Utf8WidthFilter::convert called as its comment says, with each chunk and its output
// in buffers that end exactly where the documented size does, so that a read or write
// past them is caught by AddressSanitizer. Chunks start at the given distance from
// the buffer's (16-byte aligned) start, so that vectors meet every alignment.
QByteArray byChunks(const Utf8WidthFilter &filter, const std::uint8_t *text, std::size_t n,
                    const std::vector<std::size_t> &reads, std::size_t align)
{
    QByteArray out;
    std::vector<std::uint8_t> carried;
    std::size_t position = 0;
    std::size_t next = 0;
    for (;;) {
        const std::size_t read = std::min(reads[next++ % reads.size()], n - position);
        const bool atEnd = read == 0;
        std::vector<std::uint8_t> buffer(align, 0);
        buffer.insert(buffer.end(), carried.begin(), carried.end());
        buffer.insert(buffer.end(), text + position, text + position + read);
        position += read;
        const std::vector<std::uint8_t> chunk(buffer.begin() + std::ptrdiff_t(align), buffer.end());

        std::vector<std::uint8_t> output(Utf8WidthFilter::outputBound(chunk.size()));
        const Utf8WidthFilter::Step step = filter.convert(buffer.data() + align, chunk.size(), output.data(), atEnd);
        check(step.consumed <= chunk.size() && step.written <= 3 * step.consumed);
        check(atEnd ? step.consumed == chunk.size() : chunk.size() - step.consumed <= Utf8WidthFilter::maxCarry);
        out.append(reinterpret_cast<const char *>(output.data()), qsizetype(step.written));
        if (atEnd)
            return out;
        carried.assign(chunk.begin() + std::ptrdiff_t(step.consumed), chunk.end());
        // The text that is left holds no change before the carried bytes.
        const Utf8WidthFilter::Find found = filter.findChange(chunk.data(), chunk.size(), atEnd);
        check(found.length > 0 ? found.offset < step.consumed : found.offset == step.consumed);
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

// The kernel's mapping (0), or narrowed as the command line narrows it.
UnitMapping mapping(Direction direction, unsigned variant)
{
    UnitMapping m = UnitMapping::kernel(direction);
    const bool full = direction == Direction::ToFull;
    if (variant == 1) {
        m.set(full ? u'.' : u'\u3002', full ? u'\uFF0E' : u'\uFF61');
        for (char16_t d = 0; d < 10; ++d)
            m.keep(full ? char16_t(u'0' + d) : char16_t(u'\uFF10' + d));
    } else if (variant >= 2) {
        m.keep(full ? u' ' : u'\u3000');
        for (char16_t c = 0; c < 26; ++c)
            m.keep(full ? char16_t(u'A' + c) : char16_t(u'\uFF21' + c));
    }
    return m;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Making a filter builds its tables: once per direction and mapping.
    static const std::vector<Utf8WidthFilter> filters = [] {
        std::vector<Utf8WidthFilter> made;
        for (unsigned variant = 0; variant < 4; ++variant) {
            for (const Direction direction : {Direction::ToFull, Direction::ToHalf})
                made.emplace_back(mapping(direction, variant));
        }
        return made;
    }();
    // A small chunk size, so that reads end inside sequences often.
    static StreamConverter converters[] = {StreamConverter(Direction::ToFull, 61), StreamConverter(Direction::ToHalf, 61)};

    if (size == 0)
        return 0;
    const unsigned index = data[0] & 1;
    const unsigned variant = (data[0] >> 4) & 3;
    const Direction direction = index == 0 ? Direction::ToFull : Direction::ToHalf;
    const std::size_t lengthBytes = std::min<std::size_t>((data[0] >> 1) & 7, size - 1);
    std::vector<std::size_t> reads;
    for (std::size_t i = 0; i < lengthBytes; ++i)
        reads.push_back(std::size_t(data[1 + i]) + 1); // a read of 0 bytes would end the input
    const std::uint8_t *text = data + 1 + lengthBytes;
    const std::size_t n = size - 1 - lengthBytes;
    if (reads.empty())
        reads.push_back(n + 1);
    const std::size_t align = n % 64;

    // The text in a buffer of its own size, so that reading past it is caught.
    const std::vector<std::uint8_t> copy(text, text + n);
    const Utf8WidthFilter &filter = filters[2 * variant + index];
    Utf8WidthFilter reference = filter;
    reference.usePath(Utf8WidthFilter::paths()[0]);
    const QByteArray expected = byChunks(reference, copy.data(), n, reads, align);
    if (variant == 0) {
        check(expected == convertWellFormedStretches(QByteArray(reinterpret_cast<const char *>(copy.data()), qsizetype(n)),
                                                     direction == Direction::ToFull ? ToFullWidth : ToHalfWidth));
        check(byStream(converters[index], copy.data(), n, reads) == expected);
    }
    for (std::size_t i = 1; i < Utf8WidthFilter::pathCount; ++i) {
        const Utf8WidthFilter::Path &path = Utf8WidthFilter::paths()[i];
        if (!path.cpuSupports())
            continue;
        Utf8WidthFilter onPath = filter;
        onPath.usePath(path);
        check(byChunks(onPath, copy.data(), n, reads, align) == expected);
    }
    return 0;
}
