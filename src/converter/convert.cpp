// The library's public face over its parts: options from text, whole-text calls and
// streams. Everything here only chooses a path; the paths do the work.

#include "convert.h"

#include "encodedpipeline.h"
#include "encodingdetect.h"
#include "iconvtext.h"
#include "pipeline.h"
#include "protect.h"
#include "selection.h"
#include "textencoding.h"
#include "utf8widthfilter.h"

#include <algorithm>
#include <cstring>

namespace morvik {

using namespace converter;

namespace {

constexpr ByteOrder hostOrder = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ByteOrder::Little : ByteOrder::Big;

Mapping mappingFor(const Options &options)
{
    return Mapping(makeMapping(options.direction, Selection{options.classes, options.keep, options.period}));
}

} // namespace

bool OptionParser::takes(std::string_view name) noexcept
{
    return name == "--only" || name == "--except" || name == "--keep" || name == "--period" || name == "--protect";
}

void OptionParser::set(std::string_view name, std::string_view value)
{
    const std::string text(value);
    if (name == "--only" || name == "--except") {
        std::string unknown;
        const auto classes = parseClasses(text, unknown);
        if (!classes)
            throw OptionError("unknown class '" + unknown + "' in option '" + std::string(name)
                              + "'; the classes are letters, digits, punct and space");
        if (name == "--only") {
            m_only = m_onlyGiven ? (m_only | *classes) : *classes;
            m_onlyGiven = true;
        } else {
            m_except |= *classes;
        }
    } else if (name == "--keep") {
        const auto characters = parseCharacters(text);
        if (!characters)
            throw OptionError("option '--keep' needs characters in valid UTF-8");
        m_options.keep += *characters;
    } else if (name == "--period") {
        if (text == "ideographic")
            m_options.period = Period::Ideographic;
        else if (text == "fullwidth")
            m_options.period = Period::FullWidth;
        else
            throw OptionError("option '--period' takes ideographic or fullwidth, not '" + text + "'");
        m_periodGiven = true;
    } else if (name == "--protect") {
        std::string unknown;
        const auto protection = parseProtection(text, unknown);
        if (!protection)
            throw OptionError("unknown protection '" + unknown + "' in option '--protect'; use numbers and urls");
        m_options.protection |= *protection;
    } else {
        throw OptionError("unknown option '" + std::string(name) + "'");
    }
}

Options OptionParser::finish(Direction direction) const
{
    if (m_periodGiven && direction != Direction::ToFull)
        throw OptionError("option '--period' works only with --to-full");
    Options options = m_options;
    options.direction = direction;
    options.classes = m_only & ~m_except;
    return options;
}

struct Converter::Prepared {
    explicit Prepared(const Options &options)
        : options(options)
        , mapping(mappingFor(options))
        , fast(options.protection == 0 && !mapping.hasSequences())
    {
        if (fast) {
            utf8.emplace(mapping.units());
            utf16.emplace(mapping.units(), hostOrder);
        }
    }

    std::string convertFast(std::string_view text) const;
    std::u16string convertSlow(std::u16string_view text) const;
    // The character-by-character filter over a whole text; out or onChange may be null.
    void runSlow(std::string_view text, std::vector<unsigned char> *out, const ChangeFunction &onChange) const;

    Options options;
    Mapping mapping;
    bool fast;
    std::optional<Utf8WidthFilter> utf8;
    std::optional<Utf16StreamConverter> utf16;
};

// In pieces, so that the output never needs room for three times a large input at once.
std::string Converter::Prepared::convertFast(std::string_view text) const
{
    constexpr std::size_t piece = 1024 * 1024;
    const auto *in = reinterpret_cast<const unsigned char *>(text.data());
    std::string result;
    std::size_t written = 0;
    for (std::size_t p = 0; p < text.size() || p == 0;) {
        const std::size_t take = std::min(piece, text.size() - p);
        const bool atEnd = p + take == text.size();
        result.resize(written + Utf8WidthFilter::outputBound(take));
        const Utf8WidthFilter::Step step =
            utf8->convert(in + p, take, reinterpret_cast<unsigned char *>(result.data()) + written, atEnd);
        written += step.written;
        p += step.consumed;
        if (atEnd)
            break;
    }
    result.resize(written);
    return result;
}

void Converter::Prepared::runSlow(std::string_view text, std::vector<unsigned char> *out,
                                  const ChangeFunction &onChange) const
{
    CharacterFilter filter(mapping, options.protection);
    const auto *in = reinterpret_cast<const unsigned char *>(text.data());
    filter.process(in, text.size(), true, out, onChange);
}

// Through UTF-8 with the UTF-16 stream coders, which carry a lone surrogate over as
// the three bytes of its value and back.
std::u16string Converter::Prepared::convertSlow(std::u16string_view text) const
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    std::size_t given = 0;
    Utf16Decoder decoder(hostOrder, [&](unsigned char *buffer, std::size_t size) {
        const std::size_t n = std::min(size & ~std::size_t(1), text.size() * 2 - given);
        std::memcpy(buffer, bytes + given, n);
        given += n;
        return long(n);
    });
    std::string utf8;
    unsigned char buffer[64 * 1024];
    for (long got; (got = decoder.read(buffer, sizeof buffer)) > 0;)
        utf8.append(reinterpret_cast<const char *>(buffer), std::size_t(got));
    std::vector<unsigned char> converted;
    converted.reserve(utf8.size());
    runSlow(utf8, &converted, nullptr);
    std::u16string result;
    Utf16Encoder encoder(hostOrder, [&](const unsigned char *data, std::size_t size) {
        const std::size_t at = result.size();
        result.resize(at + size / 2);
        std::memcpy(result.data() + at, data, size);
        return true;
    });
    encoder.write(converted.data(), converted.size());
    encoder.finish(std::nullopt);
    return result;
}

Converter::Converter(const Options &options)
    : m_prepared(std::make_unique<const Prepared>(options))
{
}

Converter::~Converter() = default;
Converter::Converter(Converter &&) noexcept = default;
Converter &Converter::operator=(Converter &&) noexcept = default;

const Options &Converter::options() const noexcept
{
    return m_prepared->options;
}

std::string Converter::convert(std::string_view utf8) const
{
    if (m_prepared->fast)
        return m_prepared->convertFast(utf8);
    std::vector<unsigned char> out;
    out.reserve(utf8.size());
    m_prepared->runSlow(utf8, &out, nullptr);
    return std::string(out.begin(), out.end());
}

std::u16string Converter::convert(std::u16string_view utf16) const
{
    if (!m_prepared->fast)
        return m_prepared->convertSlow(utf16);
    std::u16string result(utf16);
    m_prepared->utf16->convertUnits(result.data(), result.size());
    return result;
}

void Converter::check(std::string_view utf8, const ChangeFunction &onChange) const
{
    m_prepared->runSlow(utf8, nullptr, onChange);
}

std::string convert(std::string_view utf8, const Options &options)
{
    return Converter(options).convert(utf8);
}

std::u16string convert(std::u16string_view utf16, const Options &options)
{
    return Converter(options).convert(utf16);
}

struct TextStream::State {
    State(const Options &options, const Encodings &encodings)
        : mapping(mappingFor(options))
        , pipeline(mapping, options.protection)
        , text(pipeline, mapping, options.protection, encodings)
    {
    }

    Mapping mapping;
    Pipeline pipeline;
    EncodedPipeline text;
};

bool TextStream::canDetect() noexcept
{
    return haveDetector();
}

TextStream::TextStream(const Options &options, const std::optional<std::string> &encoding,
                       const std::optional<std::string> &outputEncoding)
{
    Encodings encodings;
    encodings.detect = encoding == std::string(detect);
    if (!encodings.detect)
        encodings.input = encoding;
    encodings.output = outputEncoding;
    if (encodings.detect && !canDetect())
        throw OptionError("option '--encoding': auto is not available in this build of morvik-convert");
    if (outputEncoding && !haveIconv())
        throw OptionError("option '--output-encoding': not available in this build of morvik-convert");
    if (outputEncoding) {
        try {
            openIconv(*outputEncoding, "UTF-8", *outputEncoding);
        } catch (const std::invalid_argument &error) {
            throw OptionError(std::string("option '--output-encoding': ") + error.what());
        }
    }
    try {
        m_state = std::make_unique<State>(options, encodings);
    } catch (const std::invalid_argument &error) {
        // An encoding that iconv does not know, or no iconv at all.
        throw OptionError(std::string("option '--encoding': ") + error.what());
    }
}

TextStream::~TextStream() = default;

bool TextStream::startsWithUtf16Mark(const unsigned char *data, std::size_t size) noexcept
{
    return byteOrderMark(data, size).has_value();
}

StreamResult TextStream::convert(const ReadFunction &read, const WriteFunction &write)
{
    return m_state->text.convert(read, write);
}

StreamResult TextStream::check(const ReadFunction &read, const ChangeFunction &onChange, bool firstOnly)
{
    return m_state->text.check(read, onChange, firstOnly);
}

void TextStream::stop() noexcept
{
    m_state->pipeline.stop();
}

bool TextStream::mayFailToEncode() const noexcept
{
    return m_state->text.mayFailToEncode();
}

StreamResult TextStream::convertSpooled(const ReadFunction &read, const WriteFunction &write)
{
    return m_state->text.convertSpooled(read, write);
}

std::optional<std::string> TextStream::encodingFailure() const
{
    return m_state->text.encodingFailure();
}

bool TextStream::lookedNotUtf8() const noexcept
{
    return m_state->text.lookedNotUtf8();
}

std::optional<std::string> TextStream::suggestedEncoding() const
{
    return m_state->text.suggestedEncoding();
}

std::string TextStream::readEncoding() const
{
    return m_state->text.readEncoding();
}

} // namespace morvik
