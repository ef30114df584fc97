#pragma once

#include "encodedsize.h"
#include "iconvtext.h"
#include "pipeline.h"
#include "textencoding.h"
#include "utf8validator.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

// The pipeline for one input in the encoding it is in: UTF-16 when it starts with a
// byte-order mark, the encoding given with --encoding, UTF-8 otherwise. iconv
// encodings take a fast way of their own when the plain mapping is all there is, which
// writes unchanged stretches back as their original bytes; otherwise they, and UTF-16
// always, are decoded to UTF-8, go through the same pipeline as UTF-8 files (so
// positions count characters of the decoded text) and are encoded back.
namespace morvik::converter {

class EncodedPipeline
{
public:
    // Throws std::invalid_argument when iconv does not know the encoding, or when
    // there is no iconv.
    EncodedPipeline(Pipeline &pipeline, const Mapping &mapping, unsigned protection,
                    const std::optional<std::string> &encoding);

    // As Pipeline::convert and Pipeline::check. Text that does not decode, or a
    // converted character that the encoding cannot hold, ends the input as a failed
    // read with EILSEQ; encodingFailure() then words it.
    StreamResult convert(const ReadFunction &read, const WriteFunction &write);
    StreamResult check(const ReadFunction &read, const ChangeFunction &onChange, bool firstOnly);

    // What made the last input fail when its text did not fit the encoding, without
    // the input's name; nothing when the failure was the system's (its error code).
    std::optional<std::string> encodingFailure() const;

    // True when converting a text that decodes may still fail (the encoding lacks a
    // character that the conversion makes): a caller that must write nothing of such
    // an input converts it once without writing first.
    bool mayFailToEncode() const noexcept { return m_mayFailToEncode; }

    // convert() for an input that cannot be read twice (standard input) and may fail
    // to encode: it is converted without writing while a copy of it goes to a
    // temporary file, then converted from that copy.
    StreamResult convertSpooled(const ReadFunction &read, const WriteFunction &write);

    // True when the last input had no byte-order mark and is clearly not UTF-8.
    bool lookedNotUtf8() const noexcept { return m_notUtf8; }

    // With it, an input that is not valid text in its encoding (an invalid UTF-8
    // sequence, a lone surrogate, an odd last byte of UTF-16) ends at the first such
    // place as a failed read with EILSEQ, and encodingFailure() says where.
    void setRequireText(bool on) noexcept { m_requireText = on; }
    // True when the last input failed because the encoding cannot hold a character
    // that the conversion made: it could not be written, though it was read.
    bool failedToEncode() const noexcept
    {
        return m_error && m_error->kind == EncodingError::Unencodable;
    }

private:
    // utf8Run(read, write) runs the pipeline on UTF-8; write is null for a check.
    template <class Utf8Run>
    StreamResult route(const ReadFunction &read, const WriteFunction *write, const Utf8Run &utf8Run);
    // read, failing at the first byte that is not valid UTF-8 when text is required;
    // encoding names what the input is in, for the message.
    ReadFunction validating(const ReadFunction &read, const char *encoding);

    Pipeline &m_pipeline;
    UnitMapping m_mapping;
    bool m_plain;
    std::optional<std::string> m_encoding;
    std::unique_ptr<IconvStreamConverter> m_iconv;
    std::optional<EncodingError> m_error;
    bool m_notUtf8 = false;
    bool m_mayFailToEncode = false;
    bool m_requireText = false;
    std::optional<std::string> m_textFailure;
    Utf8Validator m_validator;
    // Made on the first check in the encoding: the file's bytes of each character.
    std::unique_ptr<EncodedSize> m_sizes;
    PositionCounter::SizeFunction m_sizeOf;
};

} // namespace morvik::converter
