// The library's calls as WebAssembly exports for the package's JavaScript (index.js):
// plain numbers and addresses in the module's memory, no JavaScript glue. Texts come
// and go in buffers that JavaScript fills and reads with the engine's own coders:
// UTF-16 where it has a native writer for it (Node's Buffer), else UTF-8, with a lone
// surrogate as the three bytes of its value, which the library passes through.

#include "convert.h"

#include <emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#define MORVIK_EXPORT extern "C" EMSCRIPTEN_KEEPALIVE

namespace {

using morvik::Converter;
using morvik::Direction;
using morvik::OptionParser;

// What the last call left for JavaScript to read; its address is handed over once.
struct Result {
    std::uint32_t data = 0;
    std::uint32_t size = 0; // in units of the text, or the count of changes
    std::uint32_t texts = 0;
    std::uint32_t textsSize = 0;
};
Result result;

// A failure leaves its sentence, in UTF-8, in result for JavaScript to throw: a value
// the options do not take, a direction with no name, too little memory.
constexpr int succeeded = 0;
constexpr int failed = 1;
std::string failureText;

int fail(std::string text)
{
    failureText = std::move(text);
    result.data = std::uint32_t(reinterpret_cast<std::uintptr_t>(failureText.data()));
    result.size = std::uint32_t(failureText.size());
    return failed;
}

// Runs work and turns what it throws into a failure.
template <class Work>
int guarded(Work &&work) noexcept
{
    try {
        work();
        return succeeded;
    } catch (const std::bad_alloc &) {
        return fail("out of memory");
    } catch (const std::exception &error) {
        return fail(error.what());
    }
}

// A buffer JavaScript writes into, kept from call to call.
struct Scratch {
    void *data = nullptr;
    std::size_t capacity = 0;

    void *reserve(std::size_t size) noexcept
    {
        if (size <= capacity)
            return data;
        void *grown = std::realloc(data, size);
        if (!grown)
            return nullptr;
        data = grown;
        capacity = size;
        return data;
    }
};
Scratch input;
Scratch output;

std::u16string heldUtf16;
std::string heldUtf8;
std::vector<double> changeNumbers;
std::u16string changeTexts;

template <class Text>
void hold(Text &text, Text &&value)
{
    text = std::move(value);
    result.data = std::uint32_t(reinterpret_cast<std::uintptr_t>(text.data()));
    result.size = std::uint32_t(text.size());
}

void holdChanges()
{
    result.data = std::uint32_t(reinterpret_cast<std::uintptr_t>(changeNumbers.data()));
    result.size = std::uint32_t(changeNumbers.size() / 4);
    result.texts = std::uint32_t(reinterpret_cast<std::uintptr_t>(changeTexts.data()));
    result.textsSize = std::uint32_t(changeTexts.size());
}

// Each change as four numbers (line, column, the lengths of from and to in UTF-16
// units) and its two texts one after the other.
void collect(const morvik::Change &change)
{
    changeNumbers.insert(changeNumbers.end(), {double(change.line), double(change.column),
                                               double(change.from.size()), double(change.to.size())});
    changeTexts += change.from;
    changeTexts += change.to;
}

} // namespace

MORVIK_EXPORT Result *morvik_result()
{
    return &result;
}

// Room for size bytes of input, or null; the address holds until the next call here.
MORVIK_EXPORT void *morvik_input(std::size_t size)
{
    return input.reserve(size);
}

MORVIK_EXPORT OptionParser *morvik_parser_new()
{
    return new (std::nothrow) OptionParser;
}

MORVIK_EXPORT void morvik_parser_delete(OptionParser *parser)
{
    delete parser;
}

// How the option called name (the command line's, "--only") takes its value: 0 not
// at all, 1 as text, 2 as a comma-separated list, 3 as a flag with no value.
MORVIK_EXPORT int morvik_option_kind(const char *name, std::size_t size)
{
    const std::string_view option(name, size);
    if (!OptionParser::takes(option))
        return 0;
    if (OptionParser::isFlag(option))
        return 3;
    return OptionParser::takesList(option) ? 2 : 1;
}

// name and value in UTF-8, one after the other in the input buffer.
MORVIK_EXPORT int morvik_parser_set(OptionParser *parser, std::size_t nameSize, std::size_t valueSize)
{
    const char *text = static_cast<const char *>(input.data);
    return guarded([&] { parser->set(std::string_view(text, nameSize), std::string_view(text + nameSize, valueSize)); });
}

// A Converter for the direction named in the input buffer ("half", "full", "fold"), or a
// failure; the converter's address is in result.data.
MORVIK_EXPORT int morvik_converter_new(const OptionParser *parser, std::size_t directionSize)
{
    const std::string_view name(static_cast<const char *>(input.data), directionSize);
    Direction direction;
    if (name == "half")
        direction = Direction::ToHalf;
    else if (name == "full")
        direction = Direction::ToFull;
    else if (name == "fold")
        direction = Direction::Fold;
    else
        return fail("direction must be 'half', 'full' or 'fold', not '" + std::string(name) + "'");
    return guarded([&] {
        const Converter *converter = new Converter(parser->finish(direction));
        result.data = std::uint32_t(reinterpret_cast<std::uintptr_t>(converter));
    });
}

MORVIK_EXPORT void morvik_converter_delete(Converter *converter)
{
    delete converter;
}

// Converts size UTF-16 units from the input buffer; the result is in result.
MORVIK_EXPORT int morvik_convert_utf16(const Converter *converter, std::size_t size)
{
    return guarded([&] {
        const std::u16string_view text(static_cast<const char16_t *>(input.data), size);
        // Two bytes more, so that an empty text gets room too.
        auto *out = static_cast<char16_t *>(output.reserve(size * sizeof(char16_t) + 2));
        if (!out)
            throw std::bad_alloc();
        if (converter->convertInto(text, out)) {
            result.data = std::uint32_t(reinterpret_cast<std::uintptr_t>(out));
            result.size = std::uint32_t(size);
        } else {
            hold(heldUtf16, converter->convert(text));
        }
    });
}

MORVIK_EXPORT int morvik_convert_utf8(const Converter *converter, std::size_t size)
{
    return guarded([&] { hold(heldUtf8, converter->convert(std::string_view(static_cast<const char *>(input.data), size))); });
}

MORVIK_EXPORT int morvik_check_utf16(const Converter *converter, std::size_t size)
{
    return guarded([&] {
        changeNumbers.clear();
        changeTexts.clear();
        converter->check(std::u16string_view(static_cast<const char16_t *>(input.data), size), collect);
        holdChanges();
    });
}

MORVIK_EXPORT int morvik_check_utf8(const Converter *converter, std::size_t size)
{
    return guarded([&] {
        changeNumbers.clear();
        changeTexts.clear();
        converter->check(std::string_view(static_cast<const char *>(input.data), size), collect);
        holdChanges();
    });
}

// The first lone surrogate (its three bytes, 0xED then 0xA0..0xBF) in UTF-8 from
// text to end, or end when there is none.
MORVIK_EXPORT const unsigned char *morvik_find_surrogate(const unsigned char *text, const unsigned char *end)
{
    for (; end - text > 2; ++text) {
        if (text[0] == 0xED && text[1] >= 0xA0)
            return text;
    }
    return end;
}
