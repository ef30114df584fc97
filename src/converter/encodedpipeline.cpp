#include "encodedpipeline.h"

#include <cerrno>
#include <cstdio>

namespace morvik::converter {

EncodedPipeline::EncodedPipeline(Pipeline &pipeline, const Mapping &mapping, unsigned protection,
                                 const std::optional<std::string> &encoding)
    : m_pipeline(pipeline)
    , m_mapping(mapping.units())
    , m_plain(protection == 0 && !mapping.hasSequences())
    , m_encoding(encoding)
{
    if (!encoding)
        return;
    m_iconv = std::make_unique<IconvStreamConverter>(*encoding, mapping.units());
    m_mayFailToEncode = m_iconv->mayFailToEncode();
    // A sequence may make what no unit does: ヷ, which Shift_JIS lacks.
    for (const Mapping::Sequence &sequence : mapping.sequences()) {
        for (const char16_t c : sequence.to)
            m_mayFailToEncode = m_mayFailToEncode || !m_iconv->canEncode(c);
    }
}

StreamResult EncodedPipeline::convert(const ReadFunction &read, const WriteFunction &write)
{
    return route(read, &write, [this](const ReadFunction &r, const WriteFunction &w) { return m_pipeline.convert(r, w); });
}

StreamResult EncodedPipeline::check(const ReadFunction &read, const ChangeFunction &onChange, bool firstOnly)
{
    return route(read, nullptr, [&](const ReadFunction &r, const WriteFunction &) {
        return m_pipeline.check(r, onChange, firstOnly);
    });
}

StreamResult EncodedPipeline::convertSpooled(const ReadFunction &read, const WriteFunction &write)
{
    std::FILE *spool = std::tmpfile();
    if (!spool)
        return {StreamResult::ReadFailed, errno};
    const ReadFunction copying = [&](unsigned char *buffer, std::size_t size) {
        const long got = read(buffer, size);
        if (got > 0 && std::fwrite(buffer, 1, std::size_t(got), spool) != std::size_t(got))
            return -1L;
        return got;
    };
    StreamResult result = convert(copying, [](const unsigned char *, std::size_t) { return true; });
    if (result.status == StreamResult::Done && std::fflush(spool) == 0) {
        std::rewind(spool);
        const ReadFunction fromCopy = [spool](unsigned char *buffer, std::size_t size) {
            const std::size_t got = std::fread(buffer, 1, size, spool);
            return got == 0 && std::ferror(spool) ? -1L : long(got);
        };
        result = convert(fromCopy, write);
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
                                ? "the bytes at offset " + std::to_string(m_validator.invalidOffset()) + " are not valid UTF-8"
                                : std::string("it is not valid ") + encoding + " (a surrogate without its partner)";
            errno = EILSEQ;
            return -1L;
        }
        return got;
    };
}

std::optional<std::string> EncodedPipeline::encodingFailure() const
{
    if (m_textFailure)
        return m_textFailure;
    if (m_error && m_encoding)
        return m_error->describe(*m_encoding);
    return std::nullopt;
}

template <class Utf8Run>
StreamResult EncodedPipeline::route(const ReadFunction &read, const WriteFunction *write, const Utf8Run &utf8Run)
{
    m_error.reset();
    m_textFailure.reset();
    m_notUtf8 = false;
    m_pipeline.setFileEncoding(PositionCounter::FileEncoding::Utf8, 0);
    const bool fast = write && m_plain;
    const WriteFunction nowhere;

    if (m_encoding) {
        if (fast) {
            const EncodedResult result = m_iconv->run(read, *write);
            if (result.error) {
                m_error = result.error;
                return {StreamResult::ReadFailed, EILSEQ};
            }
            return result.stream;
        }
        if (!m_sizes) {
            m_sizes = std::make_unique<EncodedSize>(*m_encoding);
            m_sizeOf = [this](const unsigned char *utf8, std::size_t length) { return (*m_sizes)(utf8, length); };
        }
        m_pipeline.setFileEncoding(PositionCounter::FileEncoding::Other, 0, &m_sizeOf);
        IconvDecoder decoder(*m_encoding, read);
        std::optional<IconvEncoder> encoder;
        if (write)
            encoder.emplace(*m_encoding, *write);
        StreamResult result = utf8Run([&decoder](unsigned char *b, std::size_t s) { return decoder.read(b, s); },
                                      encoder ? WriteFunction([&encoder](const unsigned char *d, std::size_t s) {
                                          return encoder->write(d, s);
                                      })
                                              : nowhere);
        if (result.status == StreamResult::Done && encoder && !encoder->finish())
            result = {StreamResult::WriteFailed, errno};
        if (decoder.error() || (encoder && encoder->error())) {
            m_error = decoder.error() ? decoder.error() : encoder->error();
            return {StreamResult::ReadFailed, EILSEQ};
        }
        return result;
    }

    InputProbe probe(read);
    const ReadFunction probed = [&probe](unsigned char *b, std::size_t s) { return probe.read(b, s); };
    if (!probe.fill(2)) {
        const int error = errno;
        if (write && probe.size() > 0 && !(*write)(probe.data(), probe.size()))
            return {StreamResult::WriteFailed, errno};
        return {StreamResult::ReadFailed, error};
    }

    if (const auto order = byteOrderMark(probe.data(), probe.size())) {
        // Always through the UTF-8 pipeline, which reads the directives; UTF-16 goes
        // there and back without a loss. The mark is no character of the text (a
        // check counts columns without it); a conversion writes it back first.
        unsigned char mark[2];
        probe.read(mark, 2);
        m_pipeline.setFileEncoding(PositionCounter::FileEncoding::Utf16, 2);
        if (write && !(*write)(mark, 2))
            return {StreamResult::WriteFailed, errno};
        Utf16Decoder decoder(*order, probed);
        std::optional<Utf16Encoder> encoder;
        if (write)
            encoder.emplace(*order, *write);
        const char *name = *order == ByteOrder::Little ? "UTF-16LE" : "UTF-16BE";
        StreamResult result = utf8Run(validating([&decoder](unsigned char *b, std::size_t s) { return decoder.read(b, s); }, name),
                                      encoder ? WriteFunction([&encoder](const unsigned char *d, std::size_t s) {
                                          return encoder->write(d, s);
                                      })
                                              : nowhere);
        if (result.status == StreamResult::Done && m_requireText && decoder.oddLastByte()) {
            m_textFailure = std::string("it is not valid ") + name + " (an odd number of bytes)";
            return {StreamResult::ReadFailed, EILSEQ};
        }
        if (result.status == StreamResult::Done && encoder && !encoder->finish(decoder.oddLastByte()))
            result = {StreamResult::WriteFailed, errno};
        return result;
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
                m_notUtf8 = sniffer.clearlyNotUtf8(got == 0);
            }
        }
        return got;
    };
    const StreamResult result = utf8Run(validating(sniffing, "UTF-8"), write ? *write : nowhere);
    if (!decided)
        m_notUtf8 = sniffer.clearlyNotUtf8(false);
    return result;
}

} // namespace morvik::converter
