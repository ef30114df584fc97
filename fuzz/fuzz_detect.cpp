// --encoding=auto against naming the encoding: whatever the bytes and wherever reads end,
// an input that is recognised converts exactly as it does with the encoding it was read
// in named (UTF-8 and UTF-16 with a mark need no name; UTF-16 without one does), one
// that is not recognised fails before anything is written, and morvik::detectEncoding
// gives the same answer.
//
// Input: byte 0 picks the direction (bit 0); byte 1 is the length of every read (0 counts
// as 1); the rest is the input.

#include "convert.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

struct Output {
    morvik::StreamResult result;
    std::string bytes;
    std::string encoding;
};

Output run(morvik::TextStream &stream, const std::uint8_t *text, std::size_t n, std::size_t readSize)
{
    Output output;
    std::size_t position = 0;
    output.result = stream.convert(
        [&](unsigned char *buffer, std::size_t size) {
            const std::size_t count = std::min({size, readSize, n - position});
            if (count > 0)
                std::memcpy(buffer, text + position, count);
            position += count;
            return long(count);
        },
        [&](const unsigned char *data, std::size_t size) {
            output.bytes.append(reinterpret_cast<const char *>(data), size);
            return true;
        });
    output.encoding = stream.readEncoding();
    return output;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    morvik::Options options;
    options.direction = (data[0] & 1) ? morvik::Direction::ToHalf : morvik::Direction::ToFull;
    const std::size_t readSize = std::max<std::size_t>(data[1], 1);
    const std::uint8_t *text = data + 2;
    const std::size_t n = size - 2;

    // Streams are prepared once: building their tables takes longer than a run.
    static std::map<std::pair<bool, std::string>, std::unique_ptr<morvik::TextStream>> streams;
    const auto stream = [&options](const std::string &encoding) -> morvik::TextStream & {
        auto &made = streams[{options.direction == morvik::Direction::ToHalf, encoding}];
        if (!made)
            made = std::make_unique<morvik::TextStream>(
                options, encoding.empty() ? std::nullopt : std::optional<std::string>(encoding));
        return *made;
    };

    morvik::TextStream &detecting = stream(morvik::TextStream::detect);
    const Output detected = run(detecting, text, n, readSize);
    // The library's call answers as the stream reads.
    const auto answer = morvik::detectEncoding(std::string_view(reinterpret_cast<const char *>(text), n));
    check(answer.value_or(std::string()) == detected.encoding);
    if (detected.encoding.empty()) {
        check(detected.result.status == morvik::StreamResult::ReadFailed && detected.result.error == EILSEQ);
        check(detected.bytes.empty());
        return 0;
    }
    const bool marked = morvik::TextStream::startsWithUtf16Mark(text, n);
    const bool needsNoName = detected.encoding == "UTF-8" || (marked && detected.encoding.rfind("UTF-16", 0) == 0);
    morvik::TextStream &named = stream(needsNoName ? std::string() : detected.encoding);
    const Output expected = run(named, text, n, 4096);
    check(detected.result.status == expected.result.status);
    check(detected.bytes == expected.bytes);
    check(detecting.encodingFailure() == named.encodingFailure());
    return 0;
}
