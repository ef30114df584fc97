#include "encodings/encodedpipeline.h"

#include "encodings/encodingdetect.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace morvik::converter {

namespace {

// read, less a UTF-8 byte-order mark at its start. The decoders give whole characters.
ReadFunction withoutUtf8Mark(const ReadFunction &read)
{
    return [read, first = true](unsigned char *buffer, std::size_t size) mutable {
        long got = read(buffer, size);
        if (first && got > 0) {
            first = false;
            if (got >= 3 && buffer[0] == 0xEF && buffer[1] == 0xBB && buffer[2] == 0xBF) {
                std::memmove(buffer, buffer + 3, std::size_t(got - 3));
                got -= 3;
                if (got == 0)
                    got = read(buffer, size);
            }
        }
        return got;
    };
}

} // namespace

EncodedPipeline::EncodedPipeline(Pipeline &pipeline, const Mapping &mapping, unsigned protection,
                                 const Encodings &encodings)
    : m_pipeline(pipeline)
    , m_mapping(mapping.units())
    , m_plain(protection == 0 && !mapping.hasSequences())
    , m_encodings(encodings)
{
    for (const Mapping::Sequence &sequence : mapping.sequences())
        m_sequenceCharacters += sequence.to;
    if (!encodings.input)
        return;
    m_iconv = std::make_unique<IconvStreamConverter>(*encodings.input, mapping.units());
    for (const char16_t c : m_sequenceCharacters)
        m_sequencesMayFail = m_sequencesMayFail || !m_iconv->canEncode(c);
    // Only where what is unchanged is written back in the encoding it was read in does
    // a check know that every other character can be written.
    if (writesIn(*encodings.input) && (m_iconv->mayFailToEncode() || m_sequencesMayFail))
        m_characterTest = std::make_unique<IconvCharacterTest>(*encodings.input);
}

StreamResult EncodedPipeline::convert(const ReadFunction &read, const WriteFunction &write)
{
    return route(read, &write, [this](const ReadFunction &r, const WriteFunction &w) { return m_pipeline.convert(r, w); });
}

StreamResult EncodedPipeline::check(const ReadFunction &read, const ChangeFunction &onChange, bool firstOnly)
{
    return check(read, onChange, firstOnly, [this](const ReadFunction &r, const ChangeFunction &c, bool first) {
        return m_pipeline.check(r, c, first);
    });
}

StreamResult EncodedPipeline::convert(const ReadFunction &read, const WriteFunction &write, const Utf8Convert &run)
{
    // The fast way of iconv encodings does not go through UTF-8 at all.
    m_ownRun = true;
    const StreamResult result = route(read, &write, run);
    m_ownRun = false;
    return result;
}

StreamResult EncodedPipeline::check(const ReadFunction &read, const ChangeFunction &onChange, bool firstOnly,
                                    const Utf8Check &run)
{
    if (!m_characterTest || firstOnly) {
        return route(read, nullptr, [&](const ReadFunction &r, const WriteFunction &) {
            return run(r, onChange, firstOnly);
        });
    }
    // A change to a character that the encoding cannot hold is where converting would
    // fail: the check reports it as that failure, at the same place, and ends there.
    std::optional<EncodingError> unencodable;
    const ChangeFunction testing = [&](const Change &change) {
        if (unencodable)
            return;
        for (const char16_t unit : change.to) {
            if (!m_characterTest->encodable(unit)) {
                unencodable = EncodingError{EncodingError::Unencodable, 0, change.line, change.column, unit};
                m_pipeline.stop();
                return;
            }
        }
        if (onChange)
            onChange(change);
    };
    const StreamResult result = route(read, nullptr, [&](const ReadFunction &r, const WriteFunction &) {
        return run(r, testing, firstOnly);
    });
    if (unencodable && !m_error) {
        failed(*unencodable, *m_encodings.input);
        return {StreamResult::ReadFailed, EILSEQ};
    }
    return result;
}

StreamResult EncodedPipeline::convertSpooled(const ReadFunction &read, const WriteFunction &write, const Utf8Convert *run)
{
    const auto converting = [&](const ReadFunction &r, const WriteFunction &w) {
        return run ? convert(r, w, *run) : convert(r, w);
    };
    std::FILE *spool = std::tmpfile();
    if (!spool)
        return {StreamResult::ReadFailed, errno};
    const ReadFunction copying = [&](unsigned char *buffer, std::size_t size) {
        const long got = read(buffer, size);
        if (got > 0 && std::fwrite(buffer, 1, std::size_t(got), spool) != std::size_t(got))
            return -1L;
        return got;
    };
    StreamResult result = converting(copying, [](const unsigned char *, std::size_t) { return true; });
    if (result.status == StreamResult::Done && std::fflush(spool) == 0) {
        std::rewind(spool);
        const ReadFunction fromCopy = [spool](unsigned char *buffer, std::size_t size) {
            const std::size_t got = std::fread(buffer, 1, size, spool);
            return got == 0 && std::ferror(spool) ? -1L : long(got);
        };
        result = converting(fromCopy, write);
    } else if (result.status == StreamResult::Done) {
        result = {StreamResult::ReadFailed, errno};
    }
    std::fclose(spool);
    return result;
}

ReadFunction EncodedPipeline::validating(const ReadFunction &read, const char *encoding)
{
    m_validator = Utf8Validator();
    if (!m_requireText)
        return read;
    return [this, read, encoding](unsigned char *buffer, std::size_t size) {
        const long got = read(buffer, size);
        if (got < 0 || m_textFailure)
            return got;
        if (!(got == 0 ? m_validator.finish() : m_validator.feed(buffer, std::size_t(got)))) {
            // UTF-16 is validated in its decoded form, whose offsets are not the file's.
            m_textFailure = std::string(encoding) == "UTF-8"
                                ? Message("the bytes at offset %s are not valid %s",
                                          {std::to_string(m_validator.invalidOffset()), encoding})
                                : Message("it is not valid %s (a surrogate without its partner)", {encoding});
            errno = EILSEQ;
            return -1L;
        }
        return got;
    };
}

std::optional<Message> EncodedPipeline::encodingFailure() const
{
    if (m_textFailure)
        return m_textFailure;
    if (m_unrecognised)
        return Message("its encoding was not recognised; name it with --encoding=NAME");
    if (m_error)
        return m_error->describe(m_errorEncoding);
    return std::nullopt;
}

bool EncodedPipeline::mayFailToEncode() const noexcept
{
    // UTF-8 holds every character that an input decodes to; any other encoding may
    // lack one of a text read in another.
    if (writesUtf8())
        return false;
    if (m_encodings.detect)
        return true;
    if (m_encodings.output && !(m_encodings.input && sameEncodingName(*m_encodings.output, *m_encodings.input)))
        return true;
    return m_iconv && (m_iconv->mayFailToEncode() || m_sequencesMayFail);
}

bool EncodedPipeline::mayFailToEncode(const unsigned char *head, std::size_t size)
{
    if (!m_encodings.detect || writesUtf8())
        return mayFailToEncode();
    const std::optional<std::string> encoding = inputEncoding(head, size, size < Utf8Sniffer::window);
    // An input that is not recognised fails before anything is written.
    if (!encoding)
        return false;
    if (!writesIn(*encoding))
        return true;
    // UTF-8 and UTF-16 hold every character.
    if (*encoding == "UTF-8" || encoding->rfind("UTF-16", 0) == 0)
        return false;
    IconvStreamConverter &converter = iconvConverter(*encoding);
    if (converter.mayFailToEncode())
        return true;
    for (const char16_t c : m_sequenceCharacters) {
        if (!converter.canEncode(c))
            return true;
    }
    return false;
}

bool EncodedPipeline::writesUtf8() const
{
    return m_encodings.output && sameEncodingName(*m_encodings.output, "UTF-8");
}

bool EncodedPipeline::writesIn(const std::string &encoding) const
{
    return !m_encodings.output || sameEncodingName(*m_encodings.output, encoding);
}

IconvStreamConverter &EncodedPipeline::iconvConverter(const std::string &encoding)
{
    if (m_iconv)
        return *m_iconv;
    std::unique_ptr<IconvStreamConverter> &converter = m_detected[encoding];
    if (!converter)
        converter = std::make_unique<IconvStreamConverter>(encoding, m_mapping);
    return *converter;
}

void EncodedPipeline::failed(const EncodingError &error, const std::string &encoding)
{
    m_error = error;
    m_errorEncoding = encoding;
}

template <class Utf8Run>
StreamResult EncodedPipeline::route(const ReadFunction &read, const WriteFunction *write, const Utf8Run &utf8Run)
{
    m_error.reset();
    m_textFailure.reset();
    m_pipeline.setFileEncoding(PositionCounter::FileEncoding::Utf8, 0);
    m_unrecognised = false;
    m_notUtf8 = false;
    m_suggestion.reset();
    m_read.clear();

    if (m_encodings.input)
        return runIconv(*m_encodings.input, read, write, utf8Run);

    // Detection looks at as much as the not-UTF-8 warning does.
    const std::size_t head = m_encodings.detect ? Utf8Sniffer::window : 2;
    InputProbe probe(read);
    if (!probe.fill(head)) {
        const int error = errno;
        const bool asRead = !m_encodings.detect && !m_encodings.output;
        if (write && asRead && probe.size() > 0 && !(*write)(probe.data(), probe.size()))
            return {StreamResult::WriteFailed, errno};
        return {StreamResult::ReadFailed, error};
    }

    if (const auto order = byteOrderMark(probe.data(), probe.size()))
        return runUtf16(*order, probe, write, utf8Run);
    if (m_encodings.detect) {
        const std::optional<std::string> found = inputEncoding(probe.data(), probe.size(), probe.size() < head);
        if (!found) {
            m_unrecognised = true;
            m_looksLikeText = looksLikeText(probe.data(), probe.size());
            return {StreamResult::ReadFailed, EILSEQ};
        }
        // The detector may call mostly-UTF-8 text UTF-8: it is then read as UTF-8 is
        // without a name, its invalid bytes passing through, not failed half-way by iconv.
        if (!sameEncodingName(*found, "UTF-8"))
            return runIconv(*found, [&probe](unsigned char *b, std::size_t s) { return probe.read(b, s); }, write,
                            utf8Run);
    }
    return runUtf8(probe, write, utf8Run);
}

template <class Utf8Run>
StreamResult EncodedPipeline::runIconv(const std::string &encoding, const ReadFunction &read, const WriteFunction *write,
                                       const Utf8Run &utf8Run)
{
    m_read = encoding;
    const bool same = writesIn(encoding);
    if (write && m_plain && !m_ownRun && same && iconvConverter(encoding).readsDirectives()) {
        const EncodedResult result = iconvConverter(encoding).run(read, *write);
        if (result.error) {
            failed(*result.error, encoding);
            return {StreamResult::ReadFailed, EILSEQ};
        }
        return result.stream;
    }
    if (!m_sizes || m_sizesEncoding != encoding) {
        m_sizes = std::make_unique<EncodedSize>(encoding);
        m_sizesEncoding = encoding;
        m_sizeOf = [this](const unsigned char *utf8, std::size_t length) { return (*m_sizes)(utf8, length); };
    }
    m_pipeline.setFileEncoding(PositionCounter::FileEncoding::Other, 0, &m_sizeOf);
    IconvDecoder decoder(encoding, read);
    return transcode([&decoder](unsigned char *b, std::size_t s) { return decoder.read(b, s); }, decoder.error(), write,
                     utf8Run);
}

template <class Utf8Run>
StreamResult EncodedPipeline::runUtf16(ByteOrder order, InputProbe &probe, const WriteFunction *write,
                                       const Utf8Run &utf8Run)
{
    m_read = order == ByteOrder::Little ? "UTF-16LE" : "UTF-16BE";
    const bool same = writesIn(m_read);
    // Always through the UTF-8 pipeline, which reads the directives; UTF-16 goes there
    // and back without a loss. The mark is no character of the text (a check counts
    // columns without it); a conversion into UTF-16 writes it back first, one into
    // another encoding drops it.
    unsigned char mark[2];
    probe.read(mark, 2);
    if (write && same && !(*write)(mark, 2))
        return {StreamResult::WriteFailed, errno};
    std::uint64_t offset = 2;
    Utf16Decoder decoder(order, [&](unsigned char *b, std::size_t s) {
        const long got = probe.read(b, s);
        offset += std::uint64_t(std::max(got, 0L));
        return got;
    });
    m_pipeline.setFileEncoding(PositionCounter::FileEncoding::Utf16, 2);
    const ReadFunction decoded =
        validating([&decoder](unsigned char *b, std::size_t s) { return decoder.read(b, s); }, m_read.c_str());
    if (!same) {
        // An odd last byte is half a character, which no other encoding can hold.
        std::optional<EncodingError> oddByte;
        const StreamResult result = transcode(decoded, oddByte, write, utf8Run);
        if (result.status == StreamResult::Done && decoder.oddLastByte()) {
            failed(EncodingError{EncodingError::Undecodable, offset - 1, 0, 0, 0}, m_read);
            return {StreamResult::ReadFailed, EILSEQ};
        }
        return result;
    }
    std::optional<Utf16Encoder> encoder;
    if (write)
        encoder.emplace(order, *write);
    const WriteFunction nowhere;
    StreamResult result = utf8Run(decoded, encoder ? WriteFunction([&encoder](const unsigned char *d, std::size_t s) {
        return encoder->write(d, s);
    })
                                                   : nowhere);
    if (result.status == StreamResult::Done && m_requireText && decoder.oddLastByte()) {
        m_textFailure = Message("it is not valid %s (an odd number of bytes)", {m_read});
        return {StreamResult::ReadFailed, EILSEQ};
    }
    if (result.status == StreamResult::Done && encoder && !encoder->finish(decoder.oddLastByte()))
        result = {StreamResult::WriteFailed, errno};
    return result;
}

template <class Utf8Run>
StreamResult EncodedPipeline::runUtf8(InputProbe &probe, const WriteFunction *write, const Utf8Run &utf8Run)
{
    m_read = "UTF-8";
    if (!writesIn(m_read)) {
        // Written in another encoding, bytes that are not UTF-8 cannot pass through.
        IconvDecoder decoder(m_read, [&probe](unsigned char *b, std::size_t s) { return probe.read(b, s); });
        return transcode([&decoder](unsigned char *b, std::size_t s) { return decoder.read(b, s); }, decoder.error(),
                         write, utf8Run);
    }
    // UTF-8, or what passes through as if it were: the first bytes tell whether a
    // warning is due.
    Utf8Sniffer sniffer;
    bool decided = false;
    const ReadFunction sniffing = [&](unsigned char *buffer, std::size_t size) {
        const long got = probe.read(buffer, size);
        if (!decided && got >= 0) {
            sniffer.feed(buffer, std::size_t(got));
            if (got == 0 || sniffer.full()) {
                decided = true;
                decideNotUtf8(sniffer, got == 0);
            }
        }
        return got;
    };
    const WriteFunction nowhere;
    const StreamResult result = utf8Run(validating(sniffing, "UTF-8"), write ? *write : nowhere);
    // A check that stopped at its first change has not seen the whole window yet.
    unsigned char rest[4096];
    while (!decided && result.status == StreamResult::Done && sniffing(rest, sizeof rest) > 0) {
    }
    if (!decided)
        decideNotUtf8(sniffer, false);
    return result;
}

template <class Utf8Run>
StreamResult EncodedPipeline::transcode(const ReadFunction &text, const std::optional<EncodingError> &decodeError,
                                        const WriteFunction *write, const Utf8Run &utf8Run)
{
    const std::string output = m_encodings.output.value_or(m_read);
    // A byte-order mark is the encoding's, not the text's: written in another encoding,
    // the text goes without it (iconv gives UTF-16 and UTF-32 their own).
    const ReadFunction decoded = write && !writesIn(m_read) ? withoutUtf8Mark(text) : text;
    const WriteFunction nowhere;
    // The pipeline writes UTF-8 already.
    if (writesUtf8()) {
        const StreamResult result = utf8Run(decoded, write ? *write : nowhere);
        if (decodeError) {
            failed(*decodeError, m_read);
            return {StreamResult::ReadFailed, EILSEQ};
        }
        return result;
    }
    std::optional<IconvEncoder> encoder;
    if (write)
        encoder.emplace(output, *write);
    StreamResult result = utf8Run(decoded, encoder ? WriteFunction([&encoder](const unsigned char *d, std::size_t s) {
        return encoder->write(d, s);
    })
                                                   : nowhere);
    if (result.status == StreamResult::Done && encoder && !encoder->finish())
        result = {StreamResult::WriteFailed, errno};
    if (decodeError) {
        failed(*decodeError, m_read);
        return {StreamResult::ReadFailed, EILSEQ};
    }
    if (encoder && encoder->error()) {
        failed(*encoder->error(), output);
        return {StreamResult::ReadFailed, EILSEQ};
    }
    return result;
}

// Any invalid sequence in an input shorter than the window counts: a short file in a
// legacy encoding may hold only a handful, too few to tell from stray bytes otherwise.
void EncodedPipeline::decideNotUtf8(const Utf8Sniffer &sniffer, bool atEnd)
{
    const bool shortInput = atEnd && !sniffer.full();
    m_notUtf8 = sniffer.clearlyNotUtf8(atEnd) || (shortInput && sniffer.invalidSequences(true) > 0);
    if (m_notUtf8)
        m_suggestion = detectEncoding(sniffer.data(), sniffer.size(), atEnd);
}

} // namespace morvik::converter
