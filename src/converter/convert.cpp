// The library's public face over its parts: options from text, whole-text calls and
// streams. Everything here only chooses a path; the paths do the work.

#include "convert.h"

#include "encodings/encodedpipeline.h"
#include "encodings/encodingdetect.h"
#include "encodings/iconvtext.h"
#include "encodings/textencoding.h"
#include "engine/characterfilter.h"
#include "engine/pipeline.h"
#include "engine/utf16sequences.h"
#include "engine/utf8tablefilter.h"
#include "engine/utf8widthfilter.h"
#include "rules/directives.h"
#include "rules/protection.h"
#include "rules/selection.h"
#include "syntax/markdownnames.h"
#if MORVIK_HAVE_MD4C
#include "syntax/markdownrun.h"
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

namespace morvik {

using namespace converter;

namespace {

constexpr ByteOrder hostOrder = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ByteOrder::Little : ByteOrder::Big;

std::string codePointName(char16_t c)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string name = "U+";
    for (int shift = 12; shift >= 0; shift -= 4)
        name += digits[(c >> shift) & 0xF];
    return name;
}

Mapping mappingFor(const Options &options)
{
    return selectMapping(options.direction,
                         Selection{options.classes, options.keep, options.period, options.unicode});
}

} // namespace

bool OptionParser::takes(std::string_view name) noexcept
{
    return name == "--only" || name == "--except" || name == "--add" || name == "--keep" || name == "--period"
           || name == "--protect" || name == "--columns" || name == "--syntax" || isFlag(name);
}

bool OptionParser::readsMarkdown() noexcept
{
    return MORVIK_HAVE_MD4C;
}

bool OptionParser::isFlag(std::string_view name) noexcept
{
    return name == "--unicode";
}

bool OptionParser::takesList(std::string_view name) noexcept
{
    return name == "--only" || name == "--except" || name == "--add" || name == "--protect";
}

void OptionParser::set(std::string_view name, std::string_view value)
{
    const std::string text(value);
    if (name == "--only" || name == "--except" || name == "--add") {
        std::string unknown;
        const auto classes = parseAllClasses(text, unknown);
        if (!classes)
            throw OptionError(Message("unknown class '%s' in option '%s'; the classes are letters, digits, punct "
                                      "and space, and kana, symbols and hangul",
                                      {unknown, std::string(name)}));
        if (name == "--only") {
            m_only = m_onlyGiven ? (m_only | *classes) : *classes;
            m_onlyGiven = true;
        } else if (name == "--add") {
            m_add |= *classes;
        } else {
            m_except |= *classes;
        }
    } else if (name == "--unicode") {
        if (!value.empty())
            throw OptionError(Message("option '--unicode' takes no value"));
        m_options.unicode = true;
    } else if (name == "--keep") {
        const auto characters = parseCharacters(text);
        if (!characters)
            throw OptionError(Message("option '--keep' needs characters in valid UTF-8"));
        for (std::size_t i = 0; i < characters->size(); ++i) {
            const char16_t c = (*characters)[i];
            const bool named = m_options.keep.find(c) != std::u16string::npos || characters->find(c) < i;
            if (!named && !anyOptionConverts(c))
                m_warnings.push_back(Message("warning: '%s' (%s) in option '--keep' is a character that no "
                                             "option converts",
                                             {utf8Of(c), codePointName(c)}));
        }
        m_options.keep += *characters;
    } else if (name == "--period") {
        if (text == "ideographic")
            m_options.period = Period::Ideographic;
        else if (text == "fullwidth")
            m_options.period = Period::FullWidth;
        else
            throw OptionError(Message("option '--period' takes ideographic or fullwidth, not '%s'", {text}));
        m_periodGiven = true;
    } else if (name == "--protect") {
        std::string unknown;
        const auto protection = parseProtection(text, unknown);
        if (!protection)
            throw OptionError(
                Message("unknown protection '%s' in option '--protect'; use numbers and urls", {unknown}));
        m_options.protection |= *protection;
    } else if (name == "--columns") {
        if (text == "characters")
            m_options.columns = ColumnUnit::Characters;
        else if (text == "bytes")
            m_options.columns = ColumnUnit::Bytes;
        else if (text == "display")
            m_options.columns = ColumnUnit::Display;
        else
            throw OptionError(Message("option '--columns' takes characters, bytes or display, not '%s'", {text}));
    } else if (name == "--syntax") {
        if (text == "text")
            m_options.syntax = Syntax::Text;
        else if (text == "markdown")
            m_options.syntax = Syntax::Markdown;
        else if (text == "auto")
            m_options.syntax = Syntax::Auto;
        else
            throw OptionError(Message("option '--syntax' takes text, markdown or auto, not '%s'", {text}));
        if (m_options.syntax != Syntax::Text && !readsMarkdown())
            throw OptionError(Message("option '--syntax': %s is not available in this build of morvik-convert", {text}));
    } else {
        throw OptionError(Message("unknown option '%s'", {std::string(name)}));
    }
}

Options OptionParser::finish(Direction direction) const
{
    if (m_periodGiven && m_options.unicode)
        throw OptionError(Message("option '--unicode' cannot be combined with '--period'"));
    if (m_periodGiven && direction != Direction::ToFull)
        throw OptionError(Message("option '--period' works only with --to-full"));
    Options options = m_options;
    options.direction = direction;
    // Unicode's pairs are every class's, unless --only says otherwise; so are a fold's,
    // which are Unicode's pairs already (--unicode changes nothing there).
    const bool everyClass = m_options.unicode || direction == Direction::Fold;
    const unsigned only = !m_onlyGiven && everyClass ? unsigned(EveryClass) : m_only;
    options.classes = (only | m_add) & ~m_except;
    return options;
}

const std::vector<std::string> &classNames()
{
    static const std::vector<std::string> names = {"letters", "digits", "punct", "space", "kana", "symbols", "hangul"};
    return names;
}

const char *className(char16_t c) noexcept
{
    const unsigned characterClass = classOf(c);
    for (std::size_t bit = 0; bit < classNames().size(); ++bit) {
        if (characterClass == 1u << bit)
            return classNames()[bit].c_str();
    }
    return nullptr;
}

// Whether a text may hold a directive, which the fast paths do not look for.
template <class Char>
bool mayHoldDirective(std::basic_string_view<Char> text) noexcept
{
    static constexpr Char prefix[] = {'m', 'o', 'r', 'v', 'i', 'k', '-'};
    return text.find(std::basic_string_view<Char>(prefix, std::size(prefix))) != text.npos;
}

struct Converter::Prepared {
    explicit Prepared(const Options &options)
        : options(options)
        , mapping(mappingFor(options))
        , unitsOnly(options.protection == 0 && !mapping.hasSequences())
        , fast(unitsOnly && mapping.units().withinKernel())
    {
        if (fast)
            utf8.emplace(mapping.units());
        if (options.protection == 0)
            utf16.emplace(mapping.units(), hostOrder);
        if (!fast && options.protection == 0 && Utf8TableFilter::supports(mapping))
            table.emplace(mapping);
        if (!unitsOnly && options.protection == 0 && Utf16SequenceFilter::supports(mapping))
            sequences.emplace(mapping);
#if MORVIK_HAVE_MD4C
        if (options.syntax == Syntax::Markdown)
            markdown.emplace(mapping, options.protection);
#endif
    }

    std::string convertFast(std::string_view text) const;
    std::u16string convertSlow(std::u16string_view text) const;
    // Whether the text converts unit by unit, each unit to one unit.
    // A text in which no sequence starts needs only the unit mapping.
    template <class Char>
    bool keepsLength(std::basic_string_view<Char> text) const noexcept
    {
        if (options.protection != 0 || mayHoldDirective(text) || isMarkdown())
            return false;
        return unitsOnly || !startsSequence(text);
    }
    template <class Char>
    bool startsSequence(std::basic_string_view<Char> text) const
    {
        return std::any_of(text.begin(), text.end(), [this](Char c) {
            return std::uint32_t(c) < UnitMapping::size && mapping.startsSequence(char16_t(c));
        });
    }
    bool isMarkdown() const noexcept { return options.syntax == Syntax::Markdown; }
    std::string convertMarkdown(std::string_view text) const;
    void checkMarkdown(std::string_view text, const ChangeFunction &onChange) const;
    // The character-by-character filter over a whole text; out or onChange may be null.
    void runSlow(std::string_view text, std::vector<unsigned char> *out, const ChangeFunction &onChange) const;

    Options options;
    Mapping mapping;
    bool unitsOnly; // each UTF-16 unit converts on its own
    bool fast;      // and the vector UTF-8 filter can do it
    std::optional<Utf8WidthFilter> utf8;
    std::optional<Utf16StreamConverter> utf16;
    std::optional<Utf8TableFilter> table;
    std::optional<Utf16SequenceFilter> sequences;
#if MORVIK_HAVE_MD4C
    std::optional<MarkdownRun> markdown;
#endif
};

std::string Converter::Prepared::convertMarkdown(std::string_view text) const
{
#if MORVIK_HAVE_MD4C
    return markdown->convert(text);
#else
    return std::string(text);
#endif
}

void Converter::Prepared::checkMarkdown(std::string_view text, const ChangeFunction &onChange) const
{
#if MORVIK_HAVE_MD4C
    markdown->check(text, PositionCounter(options.columns), onChange, false);
#else
    (void)text;
    (void)onChange;
#endif
}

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

// A text longer than a chunk goes through the streams' pipeline, so that a directive
// on a line longer than a chunk means what it means to morvik-convert (directives.h),
// whether the text is given whole or in pieces.
void Converter::Prepared::runSlow(std::string_view text, std::vector<unsigned char> *out,
                                  const ChangeFunction &onChange) const
{
    if (text.size() > StreamConverter::defaultChunkSize) {
        std::size_t given = 0;
        const ReadFunction read = [&](unsigned char *buffer, std::size_t size) {
            const std::size_t n = std::min(size, text.size() - given);
            std::memcpy(buffer, text.data() + given, n);
            given += n;
            return long(n);
        };
        Pipeline pipeline(mapping, options.protection);
        pipeline.setColumns(options.columns);
        if (out)
            pipeline.convert(read, [out](const unsigned char *data, std::size_t size) {
                out->insert(out->end(), data, data + size);
                return true;
            });
        else
            pipeline.check(read, onChange, false);
        return;
    }
    CharacterFilter filter(mapping, options.protection);
    filter.position().setUnit(options.columns);
    filter.reset();
    Directives directives;
    const auto *in = reinterpret_cast<const unsigned char *>(text.data());
    directives.split(in, text.size(), [&](const unsigned char *begin, const unsigned char *end, bool converts) {
        if (converts)
            filter.process(begin, std::size_t(end - begin), true, out, onChange);
        else
            filter.pass(begin, std::size_t(end - begin), out);
    });
}

namespace {

// The UTF-16 stream coders carry a lone surrogate over as the three bytes of its
// value and back.
std::string utf8FromUtf16(std::u16string_view text)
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
    return utf8;
}

} // namespace

// Through UTF-8, with the stream coders.
std::u16string Converter::Prepared::convertSlow(std::u16string_view text) const
{
    const std::string utf8 = utf8FromUtf16(text);
    std::vector<unsigned char> converted;
    if (isMarkdown()) {
        const std::string markdownText = convertMarkdown(utf8);
        converted.assign(markdownText.begin(), markdownText.end());
    } else {
        converted.reserve(utf8.size());
        runSlow(utf8, &converted, nullptr);
    }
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
    if (m_prepared->isMarkdown())
        return m_prepared->convertMarkdown(utf8);
    // A directive needs the character filter, which reads the text line by line.
    const bool directives = mayHoldDirective(utf8);
    if (m_prepared->fast && !directives)
        return m_prepared->convertFast(utf8);
    if (const auto &table = m_prepared->table; table && !directives) {
        std::string result(table->outputBound(utf8.size()), '\0');
        const auto step = table->convert(reinterpret_cast<const unsigned char *>(utf8.data()), utf8.size(),
                                         reinterpret_cast<unsigned char *>(result.data()), true);
        result.resize(step.written);
        return result;
    }
    std::vector<unsigned char> out;
    out.reserve(utf8.size());
    m_prepared->runSlow(utf8, &out, nullptr);
    return std::string(out.begin(), out.end());
}

std::u16string Converter::convert(std::u16string_view utf16) const
{
    const Prepared &prepared = *m_prepared;
    if (prepared.options.protection != 0 || mayHoldDirective(utf16) || prepared.isMarkdown())
        return prepared.convertSlow(utf16);
    if (!prepared.unitsOnly && prepared.startsSequence(utf16)) {
        if (prepared.sequences)
            return prepared.sequences->convert(utf16);
        return prepared.convertSlow(utf16);
    }
    std::u16string result(utf16);
    m_prepared->utf16->convertUnits(result.data(), result.size());
    return result;
}

bool Converter::convertInto(std::u16string_view utf16, char16_t *out) const
{
    if (!m_prepared->keepsLength(utf16))
        return false;
    std::copy(utf16.begin(), utf16.end(), out);
    m_prepared->utf16->convertUnits(out, utf16.size());
    return true;
}

bool Converter::convertInto(std::u32string_view utf32, char32_t *out) const
{
    if (!m_prepared->keepsLength(utf32))
        return false;
    const UnitMapping &units = m_prepared->mapping.units();
    std::transform(utf32.begin(), utf32.end(), out,
                   [&units](char32_t c) { return c < 0x10000 ? char32_t(units(char16_t(c))) : c; });
    return true;
}

bool Converter::keepsLength(std::string_view oneByteText) const noexcept
{
    return m_prepared->keepsLength(oneByteText);
}

bool Converter::keepsLength(std::u16string_view utf16) const noexcept
{
    return m_prepared->keepsLength(utf16);
}

bool Converter::keepsLength(std::u32string_view utf32) const noexcept
{
    return m_prepared->keepsLength(utf32);
}

StreamResult Converter::convert(const ReadFunction &read, const WriteFunction &write) const
{
    // A Markdown document is parsed whole: a piece of it has another structure.
    if (m_prepared->isMarkdown()) {
        std::string whole;
        unsigned char buffer[64 * 1024];
        for (long got; (got = read(buffer, sizeof buffer)) != 0;) {
            if (got < 0)
                return {StreamResult::ReadFailed, errno};
            whole.append(reinterpret_cast<const char *>(buffer), std::size_t(got));
        }
        const std::string converted = convert(whole);
        if (!write(reinterpret_cast<const unsigned char *>(converted.data()), converted.size()))
            return {StreamResult::WriteFailed, errno};
        return {};
    }
    Pipeline pipeline(m_prepared->mapping, m_prepared->options.protection);
    return pipeline.convert(read, write);
}

void Converter::check(std::string_view utf8, const ChangeFunction &onChange) const
{
    if (m_prepared->isMarkdown())
        m_prepared->checkMarkdown(utf8, onChange);
    else
        m_prepared->runSlow(utf8, nullptr, onChange);
}

void Converter::check(std::u16string_view utf16, const ChangeFunction &onChange) const
{
    check(utf8FromUtf16(utf16), onChange);
}

std::string convert(std::string_view utf8, const Options &options)
{
    return Converter(options).convert(utf8);
}

std::u16string convert(std::u16string_view utf16, const Options &options)
{
    return Converter(options).convert(utf16);
}

std::optional<std::string> detectEncoding(std::string_view bytes)
{
    if (!haveDetector())
        return std::nullopt;
    const std::size_t head = std::min(bytes.size(), Utf8Sniffer::window);
    return inputEncoding(reinterpret_cast<const unsigned char *>(bytes.data()), head, head == bytes.size());
}

struct TextStream::State {
    State(const Options &options, const Encodings &encodings)
        : mapping(mappingFor(options))
        , pipeline(mapping, options.protection)
        , text(pipeline, mapping, options.protection, encodings)
        , nulBytesAreText(encodings.input && converter::encodingHasNulBytes(*encodings.input))
        , syntax(options.syntax)
        , markdownInput(options.syntax == Syntax::Markdown)
    {
        pipeline.setColumns(options.columns);
#if MORVIK_HAVE_MD4C
        if (syntax != Syntax::Text)
            markdown.emplace(mapping, options.protection);
#endif
    }

    // The ways through the decoded UTF-8 of a Markdown input.
    StreamResult convertMarkdown(const ReadFunction &read, const WriteFunction &write);
    StreamResult checkMarkdown(const ReadFunction &read, const ChangeFunction &onChange, bool firstOnly);

    Mapping mapping;
    Pipeline pipeline;
    EncodedPipeline text;
    bool nulBytesAreText;
    Syntax syntax;
    bool markdownInput; // the next input is Markdown
#if MORVIK_HAVE_MD4C
    std::optional<MarkdownRun> markdown;
#endif
};

StreamResult TextStream::State::convertMarkdown(const ReadFunction &read, const WriteFunction &write)
{
#if MORVIK_HAVE_MD4C
    return markdown->convert(read, write);
#else
    return pipeline.convert(read, write);
#endif
}

StreamResult TextStream::State::checkMarkdown(const ReadFunction &read, const ChangeFunction &onChange, bool firstOnly)
{
#if MORVIK_HAVE_MD4C
    const PositionCounter position = pipeline.startWholeInput();
    return markdown->check(read, position, onChange, firstOnly, &pipeline.stopped());
#else
    return pipeline.check(read, onChange, firstOnly);
#endif
}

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
        throw OptionError(Message("option '--encoding': auto is not available in this build of morvik-convert"));
    if (outputEncoding && !haveIconv())
        throw OptionError(Message("option '--output-encoding': not available in this build of morvik-convert"));
    if (outputEncoding) {
        try {
            openIconv(*outputEncoding, "UTF-8", *outputEncoding);
        } catch (const std::invalid_argument &) {
            throw OptionError(Message("option '%s': unknown encoding '%s'", {"--output-encoding", *outputEncoding}));
        }
    }
    try {
        m_state = std::make_unique<State>(options, encodings);
    } catch (const std::invalid_argument &) {
        // An encoding that iconv does not know, or no iconv at all.
        if (!haveIconv())
            throw OptionError(Message("option '--encoding': this build of morvik-convert cannot convert other "
                                      "encodings (it has no iconv)"));
        throw OptionError(Message("option '%s': unknown encoding '%s'", {"--encoding", encoding.value_or("")}));
    }
}

TextStream::~TextStream() = default;

bool TextStream::startsWithUtf16Mark(const unsigned char *data, std::size_t size) noexcept
{
    return byteOrderMark(data, size).has_value();
}

void TextStream::setInputName(std::string_view name)
{
    if (m_state->syntax == Syntax::Auto)
        m_state->markdownInput = isMarkdownFileName(name);
}

StreamResult TextStream::convert(const ReadFunction &read, const WriteFunction &write)
{
    if (m_state->markdownInput) {
        return m_state->text.convert(read, write, [this](const ReadFunction &r, const WriteFunction &w) {
            return m_state->convertMarkdown(r, w);
        });
    }
    return m_state->text.convert(read, write);
}

StreamResult TextStream::check(const ReadFunction &read, const ChangeFunction &onChange, bool firstOnly)
{
    if (m_state->markdownInput) {
        return m_state->text.check(read, onChange, firstOnly,
                                   [this](const ReadFunction &r, const ChangeFunction &c, bool first) {
                                       return m_state->checkMarkdown(r, c, first);
                                   });
    }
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

bool TextStream::mayFailToEncode(const unsigned char *head, std::size_t size)
{
    return m_state->text.mayFailToEncode(head, size);
}

StreamResult TextStream::convertSpooled(const ReadFunction &read, const WriteFunction &write)
{
    if (m_state->markdownInput) {
        const EncodedPipeline::Utf8Convert run = [this](const ReadFunction &r, const WriteFunction &w) {
            return m_state->convertMarkdown(r, w);
        };
        return m_state->text.convertSpooled(read, write, &run);
    }
    return m_state->text.convertSpooled(read, write);
}

std::optional<Message> TextStream::encodingFailure() const
{
    return m_state->text.encodingFailure();
}

bool TextStream::lookedNotUtf8() const noexcept
{
    return m_state->text.lookedNotUtf8();
}

bool TextStream::encodingHasNulBytes() const noexcept
{
    return m_state->nulBytesAreText;
}

void TextStream::setRequireText(bool on) noexcept
{
    m_state->text.setRequireText(on);
}

bool TextStream::failedToEncode() const noexcept
{
    return m_state->text.failedToEncode();
}

std::optional<std::string> TextStream::suggestedEncoding() const
{
    return m_state->text.suggestedEncoding();
}

std::string TextStream::readEncoding() const
{
    return m_state->text.readEncoding();
}

bool TextStream::unrecognisedText() const noexcept
{
    return m_state->text.unrecognisedText();
}

} // namespace morvik
