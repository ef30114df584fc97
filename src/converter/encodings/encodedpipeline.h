#pragma once

#include "encodings/encodedsize.h"
#include "encodings/iconvtext.h"
#include "encodings/textencoding.h"
#include "engine/pipeline.h"
#include "engine/utf8validator.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

// The pipeline for one input in the encoding it is in: the encoding given with
// --encoding; or, with --encoding=auto, its own (a byte-order mark, else valid UTF-8,
// else what the detector recognises); or UTF-16 when it starts with a byte-order mark
// and UTF-8 otherwise. iconv encodings take a fast way of their own when the plain
// mapping is all there is and the output is in the encoding read, which writes
// unchanged stretches back as their original bytes; otherwise they, and UTF-16 always,
// are decoded to UTF-8, go through the same pipeline as UTF-8 files (so positions
// count characters of the decoded text) and are encoded into the output's encoding.
namespace morvik::converter {

struct Encodings {
    std::optional<std::string> input; // iconv's name; none: UTF-16 with a mark, else UTF-8
    bool detect = false;              // each input's own, input being none
    std::optional<std::string> output; // iconv's name; none: the encoding read
};

class EncodedPipeline
{
public:
    // Throws std::invalid_argument when iconv does not know the input's encoding, or
    // when there is no iconv. The output's encoding is the caller's to check.
    EncodedPipeline(Pipeline &pipeline, const Mapping &mapping, unsigned protection, const Encodings &encodings);

    // As Pipeline::convert and Pipeline::check. Text that does not decode, or a
    // converted character that the encoding cannot hold, ends the input as a failed
    // read with EILSEQ; encodingFailure() then words it. So does an input whose
    // encoding was to be detected and was not recognised, before anything is written.
    // A check with firstOnly, which only asks whether anything changes, leaves
    // characters that cannot be written to the conversion.
    StreamResult convert(const ReadFunction &read, const WriteFunction &write);
    StreamResult check(const ReadFunction &read, const ChangeFunction &onChange, bool firstOnly);

    // The same with another way through the decoded UTF-8 than the pipeline's (a
    // syntax's, which reads each input whole).
    using Utf8Convert = std::function<StreamResult(const ReadFunction &, const WriteFunction &)>;
    using Utf8Check = std::function<StreamResult(const ReadFunction &, const ChangeFunction &, bool firstOnly)>;
    StreamResult convert(const ReadFunction &read, const WriteFunction &write, const Utf8Convert &run);
    StreamResult check(const ReadFunction &read, const ChangeFunction &onChange, bool firstOnly, const Utf8Check &run);

    // What made the last input fail when its text did not fit the encoding, without
    // the input's name; nothing when the failure was the system's (its error code).
    std::optional<Message> encodingFailure() const;

    // True when converting a text that decodes may still fail (the output's encoding
    // may lack a character of the text or one that the conversion makes): a caller
    // that must write nothing of such an input converts it once without writing first.
    bool mayFailToEncode() const noexcept;
    // The same for an input whose first bytes are head (its first Utf8Sniffer::window
    // bytes, or all of it when shorter): with --encoding=auto, for the encoding it will
    // be read in.
    bool mayFailToEncode(const unsigned char *head, std::size_t size);

    // convert() for an input that cannot be read twice (standard input) and may fail
    // to encode: it is converted without writing while a copy of it goes to a
    // temporary file, then converted from that copy.
    StreamResult convertSpooled(const ReadFunction &read, const WriteFunction &write, const Utf8Convert *run = nullptr);

    // True when the last input's encoding was to be detected and was not recognised,
    // though its first bytes look like text (looksLikeText()).
    bool unrecognisedText() const noexcept { return m_unrecognised && m_looksLikeText; }
    // True when the last input had no byte-order mark and is clearly not UTF-8.
    bool lookedNotUtf8() const noexcept { return m_notUtf8; }
    // For such an input: the encoding that the detector recognised in its first bytes.
    const std::optional<std::string> &suggestedEncoding() const noexcept { return m_suggestion; }
    // What the last input was read in: "UTF-8", "UTF-16LE", "UTF-16BE" or iconv's name
    // of its encoding; empty when its encoding was to be detected and was not.
    const std::string &readEncoding() const noexcept { return m_read; }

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
    template <class Utf8Run>
    StreamResult runIconv(const std::string &encoding, const ReadFunction &read, const WriteFunction *write,
                          const Utf8Run &utf8Run);
    template <class Utf8Run>
    StreamResult runUtf16(ByteOrder order, InputProbe &probe, const WriteFunction *write, const Utf8Run &utf8Run);
    template <class Utf8Run>
    StreamResult runUtf8(InputProbe &probe, const WriteFunction *write, const Utf8Run &utf8Run);
    // The pipeline on decoded text, its output encoded into the output's encoding.
    template <class Utf8Run>
    StreamResult transcode(const ReadFunction &text, const std::optional<EncodingError> &decodeError,
                           const WriteFunction *write, const Utf8Run &utf8Run);

    // Whether an input read in encoding is written back in it.
    bool writesIn(const std::string &encoding) const;
    bool writesUtf8() const;
    IconvStreamConverter &iconvConverter(const std::string &encoding);
    void decideNotUtf8(const Utf8Sniffer &sniffer, bool atEnd);
    void failed(const EncodingError &error, const std::string &encoding);

    Pipeline &m_pipeline;
    UnitMapping m_mapping;
    bool m_plain;
    Encodings m_encodings;
    std::unique_ptr<IconvStreamConverter> m_iconv;
    std::map<std::string, std::unique_ptr<IconvStreamConverter>> m_detected;
    // Made when a conversion may fail to encode: a check then asks it of each change.
    std::unique_ptr<IconvCharacterTest> m_characterTest;
    std::optional<EncodingError> m_error;
    std::string m_errorEncoding;
    bool m_unrecognised = false;
    bool m_looksLikeText = false;
    bool m_notUtf8 = false;
    // A sequence may make what no unit does (ヷ, which Shift_JIS lacks).
    std::u16string m_sequenceCharacters;
    bool m_sequencesMayFail = false;
    bool m_requireText = false;
    bool m_ownRun = false; // the UTF-8 goes another way than the pipeline's
    std::optional<Message> m_textFailure;
    Utf8Validator m_validator;
    // Made on the first check in the encoding: the file's bytes of each character.
    std::unique_ptr<EncodedSize> m_sizes;
    std::string m_sizesEncoding;
    PositionCounter::SizeFunction m_sizeOf;
    std::optional<std::string> m_suggestion;
    std::string m_read;
};

} // namespace morvik::converter
