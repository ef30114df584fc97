/*
 * Checks the width filter at two levels against the expected output that referenceOf() builds.
 * checkPaths() drives Utf8WidthFilter directly, on each code path the CPU supports, with whole and
 * cut input and with the search for the first change; runFilter() drives StreamConverter, which
 * does its own chunking. Fixed cases first tie the reference to literal bytes, then random and
 * large inputs rely on it. The filters and stream converters are built once and kept in
 * function-local statics, so later inputs also show whether anything is left over from earlier
 * ones.
 */
#include "check.h"
#include "engine/utf8widthfilter.h"
#include "widthmapping.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

// The UTF-8 filter against a plain reference written here without Qt: decode each
// well-formed sequence, map it with the one-unit mapping, encode it again, copy every
// other byte. Every path the CPU has converts and finds the first change; the stream
// is fed in chunks of many sizes, so that sequences are cut at every place.

namespace {

using morvik::converter::Direction;
using Bytes = std::string;

// Length of the well-formed UTF-8 sequence at s[i], or 0 when there is none, from
// Unicode's table of well-formed byte sequences.
std::size_t wellFormedLength(const Bytes &s, std::size_t i)
{
    // Gives -1 past the end, which lies below every range asked for, so a sequence cut off by the
    // end of the string counts as not well formed without a separate length check.
    const auto at = [&](std::size_t k) { return k < s.size() ? int((unsigned char)s[k]) : -1; };
    const auto in = [&](std::size_t k, int low, int high) { return at(k) >= low && at(k) <= high; };
    // i must lie inside s: at the end b would be -1 and pass the ASCII test below as a sequence of
    // length 1.
    const int b = at(i);
    if (b < 0x80)
        return 1;
    // Starts at C2 because C0 and C1 could only begin overlong forms of ASCII.
    if (b >= 0xC2 && b <= 0xDF)
        return in(i + 1, 0x80, 0xBF) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        // The second byte is narrowed for two leads: E0 needs at least A0, or the form would be
        // overlong, and ED allows at most 9F, which shuts out the surrogates. ED A0 80 therefore
        // gives 0.
        const bool second = in(i + 1, b == 0xE0 ? 0xA0 : 0x80, b == 0xED ? 0x9F : 0xBF);
        return second && in(i + 2, 0x80, 0xBF) ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        // F0 needs at least 90 to rule out overlong forms, and F4 allows at most 8F so that
        // nothing passes U+10FFFF.
        const bool second = in(i + 1, b == 0xF0 ? 0x90 : 0x80, b == 0xF4 ? 0x8F : 0xBF);
        return second && in(i + 2, 0x80, 0xBF) && in(i + 3, 0x80, 0xBF) ? 4 : 0;
    }
    // Left over are continuation bytes, C0, C1 and F5 to FF, none of which can start a sequence.
    return 0;
}

// Does not check its argument; the reference passes only characters decoded from well-formed input
// or their mappings. U+FF21 takes the three-byte branch: 0xE0 | 0xF, 0x80 | 0x3C and 0x80 | 0x21
// give EF BC A1.
Bytes encode(char32_t c)
{
    Bytes out;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

struct Reference {
    Bytes out;
    // Where the first character that changes starts, and its length in bytes.
    std::size_t firstChange = 0, changeLength = 0;
};

Reference referenceOf(const Bytes &in, Direction direction)
{
    Reference result;
    // Stands for "no change" together with a length of 0, the same pair that checkPaths() expects
    // from findChange() when nothing changes.
    result.firstChange = in.size();
    Bytes &out = result.out;
    for (std::size_t i = 0; i < in.size();) {
        const std::size_t length = wellFormedLength(in, i);
        if (length == 0) {
            // Copies one byte and tries again at the next, so a good character right after a
            // broken one is still converted. In E0 80 AE 2E the first three bytes are copied one
            // by one and the full stop becomes E3 80 82.
            out += in[i++];
            continue;
        }
        // Indexed by sequence length, to strip the length bits from the lead byte; entry 0 is
        // never used, as that length has been dealt with above. For EF BC A1 the lead leaves 0xF,
        // and the loop then makes 0x3FC and 0xFF21.
        static constexpr unsigned char leadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
        char32_t c = (unsigned char)in[i] & leadMask[length];
        for (std::size_t k = 1; k < length; ++k)
            c = (c << 6) | ((unsigned char)in[i + k] & 0x3F);
        // Characters beyond the BMP are two surrogates in UTF-16, which neither
        // mapping changes.
        const char32_t original = c;
        if (c < 0x10000)
            c = direction == Direction::ToFull ? morvik::fullWidthOf(char16_t(c)) : morvik::halfWidthOf(char16_t(c));
        // A zero length means no change has been seen yet, so only the first one is kept. The
        // length is that of the input sequence: for "a" to full width it is 1, though three bytes
        // are written.
        if (c != original && result.changeLength == 0) {
            result.firstChange = i;
            result.changeLength = length;
        }
        out += encode(c);
        i += length;
    }
    return result;
}

Bytes reference(const Bytes &in, Direction direction)
{
    return referenceOf(in, direction).out;
}

// One filter per direction and per path that this CPU has, made once.
struct PathFilter {
    Direction direction;
    morvik::converter::Utf8WidthFilter filter;
};

const std::vector<PathFilter> &pathFilters()
{
    // Built on the first call and kept until the program ends, so the reference handed out stays
    // valid.
    static const std::vector<PathFilter> filters = [] {
        std::vector<PathFilter> made;
        const auto *paths = morvik::converter::Utf8WidthFilter::paths();
        for (const Direction direction : {Direction::ToFull, Direction::ToHalf}) {
            for (std::size_t i = 0; i < morvik::converter::Utf8WidthFilter::pathCount; ++i) {
                // A path the CPU lacks must never be used, as its instructions could stop the
                // program.
                if (!paths[i].cpuSupports()) {
                    // The outer loop passes each path twice, once per direction; testing for one
                    // direction prints the notice only once.
                    if (direction == Direction::ToFull)
                        std::printf("skipped: the %s path (this CPU lacks it)\n", paths[i].name);
                    continue;
                }
                morvik::converter::Utf8WidthFilter filter(direction);
                filter.usePath(paths[i]);
                made.push_back({direction, filter});
            }
        }
        return made;
    }();
    return filters;
}

// Converts in[0..cut) as a chunk that more input follows, then what it left over
// together with the rest as the end of the input.
Bytes convertInTwo(const morvik::converter::Utf8WidthFilter &filter, const Bytes &in, std::size_t cut)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(in.data());
    // Sized for the whole input, which is enough for either call, since neither is given more than
    // that.
    std::vector<unsigned char> buffer(morvik::converter::Utf8WidthFilter::outputBound(in.size()));
    // The false says that more input follows, so an unfinished sequence must be left unconsumed.
    // With EF BC A1 cut at 2, both bytes have to stay for the second call, which then sees the
    // whole character.
    const auto first = filter.convert(bytes, cut, buffer.data(), false);
    // Copied out before the second call, which writes over the same buffer from its start.
    Bytes out(reinterpret_cast<const char *>(buffer.data()), first.written);
    const auto second = filter.convert(bytes + first.consumed, in.size() - first.consumed, buffer.data(), true);
    // What is left after the first call must fit in maxCarry bytes, and the final call must
    // consume everything, broken or unfinished sequences included.
    MORVIK_CHECK(cut - first.consumed <= morvik::converter::Utf8WidthFilter::maxCarry && second.consumed == in.size() - first.consumed,
                 std::string(filter.path().name) + ": cut at " + std::to_string(cut));
    out.append(reinterpret_cast<const char *>(buffer.data()), second.written);
    return out;
}

// Every path on the whole input, and on the input cut in two at cut.
void checkPaths(const Bytes &in, Direction direction, std::size_t cut, const std::string &context)
{
    const Reference expected = referenceOf(in, direction);
    const auto *bytes = reinterpret_cast<const unsigned char *>(in.data());
    for (const PathFilter &each : pathFilters()) {
        if (each.direction != direction)
            continue;
        const std::string where = std::string(each.filter.path().name) + ", " + context;
        // Cutting at the end is not the same as a single final call: the first call still expects
        // more input, and the second one finishes whatever it held back, possibly nothing.
        MORVIK_CHECK(convertInTwo(each.filter, in, in.size()) == expected.out, where);
        MORVIK_CHECK(convertInTwo(each.filter, in, cut) == expected.out, where + ", cut at " + std::to_string(cut));
        const auto found = each.filter.findChange(bytes, in.size(), true);
        MORVIK_CHECK(found.offset == expected.firstChange && found.length == expected.changeLength,
                     where + ": first change at " + std::to_string(found.offset) + "+" + std::to_string(found.length)
                         + ", expected " + std::to_string(expected.firstChange) + "+"
                         + std::to_string(expected.changeLength));
    }
}

Bytes runFilter(const Bytes &in, Direction direction, std::size_t chunkSize)
{
    // Converters are reused, as morvik-convert reuses its one for every file.
    static std::map<std::pair<Direction, std::size_t>, std::unique_ptr<morvik::converter::StreamConverter>> converters;
    // Looking up a new key inserts a null pointer, which the next lines fill. Direction and chunk
    // size are both in the key because both are fixed when a converter is built.
    auto &made = converters[{direction, chunkSize}];
    if (!made)
        made = std::make_unique<morvik::converter::StreamConverter>(direction, chunkSize);
    morvik::converter::StreamConverter &converter = *made;
    std::size_t position = 0;
    Bytes out;
    const auto result = converter.run(
        [&](unsigned char *buffer, std::size_t size) {
            // Hands over as much as is asked for, so where the input is cut depends on the
            // converter's chunk size and not on this reader. At the end it returns 0.
            const std::size_t n = std::min(size, in.size() - position);
            std::memcpy(buffer, in.data() + position, n);
            position += n;
            return long(n);
        },
        [&](const unsigned char *data, std::size_t size) {
            out.append(reinterpret_cast<const char *>(data), size);
            return true;
        });
    MORVIK_CHECK(result.status == morvik::converter::StreamResult::Done, "the stream did not end well");
    return out;
}

const char *name(Direction direction)
{
    return direction == Direction::ToFull ? "to full width" : "to half width";
}

struct Case {
    const char *name;
    Direction direction;
    Bytes input;
    Bytes expected;
};

// Anchors the reference itself, so that a fault in both cannot pass unseen.
const Case cases[] = {
    {"ASCII to full width", Direction::ToFull, "A b.~", "\xEF\xBC\xA1\xE3\x80\x80\xEF\xBD\x82\xE3\x80\x82\xEF\xBD\x9E"},
    {"full width to ASCII", Direction::ToHalf, "\xEF\xBC\xA1\xE3\x80\x80\xEF\xBD\x82\xE3\x80\x82\xEF\xBD\x9E", "A b.~"},
    {"controls and DEL stay", Direction::ToFull, Bytes("\t\r\n\x00\x1F\x7F", 6), Bytes("\t\r\n\x00\x1F\x7F", 6)},
    {"CR LF stays", Direction::ToHalf, "\xEF\xBC\xA1\r\n\r\n", "A\r\n\r\n"},
    {"CJK stays", Direction::ToFull, "\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87"},
    {"beyond the BMP stays", Direction::ToHalf, "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    {"invalid bytes are copied", Direction::ToFull, "\xFF\xC0\xAF" "a", "\xFF\xC0\xAF\xEF\xBD\x81"},
    {"encoded surrogate is copied", Direction::ToHalf, "\xED\xA0\x80\xEF\xBC\xA1", "\xED\xA0\x80" "A"},
    {"truncated full-width form is copied", Direction::ToHalf, "\xEF\xBC" "A\xEF", "\xEF\xBC" "A\xEF"},
    {"overlong full stop is copied", Direction::ToFull, "\xE0\x80\xAE.", "\xE0\x80\xAE\xE3\x80\x82"},
};

// The small sizes cut sequences of two to four bytes at each inner place. The default size must
// stay last, because randomStreams() leaves out the last entry.
const std::size_t chunkSizes[] = {1, 2, 3, 4, 5, 7, 16, 64, 1000, morvik::converter::StreamConverter::defaultChunkSize};

void fixedCases()
{
    for (const Case &c : cases) {
        // Checked before the filter, so that a failure here points at the reference or the table
        // and not at the code under test.
        MORVIK_CHECK(reference(c.input, c.direction) == c.expected, std::string("reference: ") + c.name);
        for (const std::size_t chunk : chunkSizes) {
            const Bytes out = runFilter(c.input, c.direction, chunk);
            MORVIK_CHECK(out == c.expected, std::string(c.name) + ", chunks of " + std::to_string(chunk)
                                                + ": got " + morvik::test::hex(out));
        }
        // Includes 0 and the full length, so that either call may be given an empty part.
        for (std::size_t cut = 0; cut <= c.input.size(); ++cut)
            checkPaths(c.input, c.direction, cut, c.name);
    }
}

// Random byte strings built from pieces that matter: ASCII, the changing sequences,
// their neighbours, CJK, four-byte characters and broken or cut sequences.
void randomStreams(std::uint32_t seed)
{
    // Pieces may also join into new characters: EF BC followed by BF makes U+FF3F, and E3 80
    // followed by 80 makes the ideographic space. The expected result therefore has to come from
    // the joined input, not piece by piece.
    const Bytes pieces[] = {
        "a", " ", ".", "~", "\x7F", "\r\n", "\t",
        "\xE3\x80\x80", "\xE3\x80\x82", "\xE3\x80\x81", "\xE3\x80\x83",
        "\xEF\xBC\x81", "\xEF\xBC\x8E", "\xEF\xBD\x9E", "\xEF\xBD\x9F", "\xEF\xBC\x80", "\xEF\xBB\xBF",
        "\xE4\xB8\xAD", "\xC3\xA9", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF",
        "\xE3", "\xEF", "\xEF\xBC", "\xE3\x80", "\x80", "\xBF", "\xC0", "\xFF", "\xED\xA0\x80", "\xF5",
    };
    // The same seed gives the same inputs on every platform, as the generator's sequence is set by
    // the standard and plain remainders are used in place of library distributions.
    std::mt19937 rng(seed);
    for (int round = 0; round < 2000; ++round) {
        Bytes input;
        const std::size_t count = rng() % 120;
        for (std::size_t i = 0; i < count; ++i)
            input += pieces[rng() % std::size(pieces)];
        const Direction direction = rng() % 2 ? Direction::ToFull : Direction::ToHalf;
        const Bytes expected = reference(input, direction);
        const std::size_t chunk = chunkSizes[rng() % (std::size(chunkSizes) - 1)];
        const Bytes out = runFilter(input, direction, chunk);
        const std::string context = std::string(name(direction)) + ", seed " + std::to_string(seed) + ", round "
                                    + std::to_string(round) + ", input " + morvik::test::hex(input);
        const int failures = morvik::test::failureCount();
        MORVIK_CHECK(out == expected, context + ", chunks of " + std::to_string(chunk));
        // The test for empty input avoids a remainder by zero. The cut is always below the length;
        // checkPaths() covers the uncut input itself.
        checkPaths(input, direction, input.empty() ? 0 : rng() % input.size(), context);
        // Stops at the first round whose comparisons fail, since each message carries the whole
        // input in hex and the seed and round to find it again.
        if (morvik::test::failureCount() != failures)
            return;
    }
}

// Longer than one default chunk, so that the real buffer size is cut too.
void largeStream()
{
    Bytes input;
    // Every fifth piece, from the first on, holds a four-byte character, a line end and an invalid
    // byte; the others mix ASCII, CJK and full-width text, so both directions have something to
    // change. Going past three chunks gives the converter several buffer boundaries to carry a
    // sequence over.
    for (int i = 0; input.size() < 3 * morvik::converter::StreamConverter::defaultChunkSize; ++i)
        input += i % 5 ? "Ab. \xE4\xB8\xAD\xEF\xBC\xA1\xE3\x80\x80" : "\xF0\x9F\x98\x80\r\n\xFF";
    for (const Direction direction : {Direction::ToFull, Direction::ToHalf})
        MORVIK_CHECK(runFilter(input, direction, morvik::converter::StreamConverter::defaultChunkSize) == reference(input, direction),
                     std::string("large stream ") + name(direction));
}

} // namespace

int main()
{
    fixedCases();
    randomStreams(20261216);
    largeStream();
    return morvik::test::finish("tst_utf8filter");
}
