#pragma once

#include "options.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Morvik's width conversion as a library: text between half-width (ASCII) and
// full-width forms, with the same options, results and error texts as morvik-convert.
//
//     morvik::OptionParser parser;
//     parser.set("--only", "letters,digits");          // throws morvik::OptionError
//     const morvik::Options options = parser.finish(morvik::Direction::ToHalf);
//     std::string half = morvik::convert("Ａ１，", options);  // "A1，"
//
// Text is UTF-8 (bytes that are not valid UTF-8 pass through unchanged) or UTF-16 (a
// lone surrogate passes through unchanged). Nothing here needs Qt.
namespace morvik {

// A value that the options do not accept; what() is the sentence morvik-convert prints,
// in English, and message() the same for a front end that translates it.
class OptionError : public std::invalid_argument
{
public:
    explicit OptionError(Message message)
        : std::invalid_argument(message.text())
        , m_message(std::move(message))
    {
    }
    const Message &message() const noexcept { return m_message; }

private:
    Message m_message;
};

// Options from the strings a user types, one option at a time, as morvik-convert's
// command line takes them; a front end that names its options otherwise passes the
// command line's names, so that the errors read the same everywhere.
class OptionParser
{
public:
    // Whether name ("--only", "--except", "--add", "--keep", "--period", "--protect",
    // "--unicode", "--columns", "--syntax") is one of the options set() takes.
    static bool takes(std::string_view name) noexcept;
    // Whether name is one that takes no value ("--unicode"): set(name, "").
    static bool isFlag(std::string_view name) noexcept;
    // Whether name takes a comma-separated list of names ("--only", "--except", "--add",
    // "--protect"), which a front end may build from a list of its own.
    static bool takesList(std::string_view name) noexcept;
    // Whether this build reads Markdown (--syntax=markdown and auto); without its
    // parser, those values are an OptionError that says so.
    static bool readsMarkdown() noexcept;

    // Takes one option and its value; throws OptionError for a value it does not
    // accept. --only, --except and --add may come several times, in any order.
    void set(std::string_view name, std::string_view value);

    // The options for a direction; throws OptionError where they do not go together.
    Options finish(Direction direction) const;

    // What the options given so far accept but cannot mean to do, one sentence each
    // (a kept character that no option ever converts).
    const std::vector<Message> &warnings() const noexcept { return m_warnings; }

private:
    Options m_options;
    bool m_onlyGiven = false;
    unsigned m_only = AllClasses;
    unsigned m_except = 0;
    unsigned m_add = 0;
    bool m_periodGiven = false;
    std::vector<Message> m_warnings;
};

// A conversion prepared once and run on many texts: the tables are built in the
// constructor. Its calls may run on several threads at once.
class Converter
{
public:
    explicit Converter(const Options &options);
    ~Converter();
    Converter(Converter &&) noexcept;
    Converter &operator=(Converter &&) noexcept;

    // With Syntax::Markdown, a text is converted and checked whole, as one Markdown
    // document (and never by convertInto); Syntax::Auto, knowing no file name, reads
    // it as plain text.
    std::string convert(std::string_view utf8) const;
    std::u16string convert(std::u16string_view utf16) const;
    // Where the options keep this text's length (no sequence starts in it, no
    // protection, no directive in it): writes its conversion, as many units as it has,
    // to out and returns true. Otherwise returns false and writes nothing: convert() it instead.
    // For a caller that owns the memory the result goes to. In UTF-32, a surrogate
    // passes unchanged like any character beyond U+FFFF.
    bool convertInto(std::u16string_view utf16, char16_t *out) const;
    bool convertInto(std::u32string_view utf32, char32_t *out) const;
    // Whether convertInto() takes this text: it holds no directive and the options
    // convert it unit by unit, each unit to one. A text of one byte a character is
    // ASCII or Latin-1. A caller may then convertInto() it in pieces of any size.
    bool keepsLength(std::string_view oneByteText) const noexcept;
    bool keepsLength(std::u16string_view utf16) const noexcept;
    bool keepsLength(std::u32string_view utf32) const noexcept;
    // A UTF-8 text of any size, read and written in pieces (no byte-order mark is
    // read), as convert() converts it whole: memory stays the same whatever its size.
    StreamResult convert(const ReadFunction &read, const WriteFunction &write) const;
    // Calls onChange for every change that convert() would make, in order.
    void check(std::string_view utf8, const ChangeFunction &onChange) const;
    // The same for UTF-16, whose positions are those of its UTF-8: a lone surrogate
    // counts as one character.
    void check(std::u16string_view utf16, const ChangeFunction &onChange) const;

    const Options &options() const noexcept;

private:
    struct Prepared;
    std::unique_ptr<const Prepared> m_prepared;
};

// One-off calls; a Converter is quicker for many texts with the same options.
std::string convert(std::string_view utf8, const Options &options);
std::u16string convert(std::u16string_view utf16, const Options &options);

// The encoding that text's bytes are in, by iconv's name ("UTF-8", "UTF-16LE",
// "CP932", "GB18030", "BIG5", "EUC-KR"...), as --encoding=auto reads a file: a
// byte-order mark, else UTF-8 when its first 64 KiB are valid UTF-8, else what the
// detector recognises in them. Nothing when it is not sure, or when this build cannot
// detect (TextStream::canDetect()): better no answer than a wrong one.
std::optional<std::string> detectEncoding(std::string_view bytes);

// Every class's name, as --only takes them: "letters", "digits", "punct", "space",
// "kana", "symbols", "hangul".
const std::vector<std::string> &classNames();
// The name of the class of a character that some option converts (either width), for
// reports that group changes by class; nullptr for any other character.
const char *className(char16_t c) noexcept;

// Whole inputs of any size in fixed buffers, read in chunks: UTF-8; UTF-16 when an
// input starts with a byte-order mark (written back in its byte order, mark included);
// any encoding that the C library's iconv knows; or each input's own, detected. Written
// in the encoding read, or in another one. One input at a time.
class TextStream
{
public:
    // Whether data starts with a UTF-16 byte-order mark, which TextStream reads as
    // UTF-16 (so NUL bytes after it are text, not a sign of binary data).
    static bool startsWithUtf16Mark(const unsigned char *data, std::size_t size) noexcept;
    // The encoding that asks for detection, and whether this build can detect.
    static constexpr const char *detect = "auto";
    static bool canDetect() noexcept;

public:
    // encoding: none for UTF-8 and UTF-16 with a mark; detect for each input's own: a
    // byte-order mark (UTF-16 or UTF-8), else UTF-8 when its first 64 KiB are valid
    // UTF-8, else what libuchardet recognises in them (Shift_JIS read as CP932 when the
    // bytes decode in it). outputEncoding: none for the encoding each input was read in.
    // Throws OptionError when iconv does not know an encoding, or when this build has
    // no iconv (or, for detect, no detector).
    explicit TextStream(const Options &options, const std::optional<std::string> &encoding = std::nullopt,
                        const std::optional<std::string> &outputEncoding = std::nullopt);
    ~TextStream();
    TextStream(const TextStream &) = delete;
    TextStream &operator=(const TextStream &) = delete;

    // With Syntax::Auto: the name of the next inputs' file, which tells whether they
    // are Markdown (.md, .markdown, .mdown, .mkd, .mkdn); an unnamed input is text.
    // A Markdown input is read whole before anything of it is converted.
    void setInputName(std::string_view name);

    // Converts one whole input. When a read fails, what was read before is still
    // converted and written; a failed write stops at once.
    StreamResult convert(const ReadFunction &read, const WriteFunction &write);
    // Calls onChange for every change that convert() would make. With firstOnly it
    // stops soon after the first, for a caller that only needs to know whether.
    // Without it, a change to a character that the named encoding cannot hold ends
    // the check as convert() would end: a failed read with EILSEQ, which
    // encodingFailure() words with its line and column.
    StreamResult check(const ReadFunction &read, const ChangeFunction &onChange, bool firstOnly = false);
    // Called from onChange: check() returns soon after.
    void stop() noexcept;

    // True when converting a text that decodes may still fail because its encoding
    // cannot hold a character that the conversion makes. A caller that must write
    // nothing of such an input converts it once without writing first, or calls
    // convertSpooled(), which does so through a temporary copy of the input.
    bool mayFailToEncode() const noexcept;
    // The same for an input that starts with head (its first 64 KiB, or all of it
    // when shorter): with --encoding=auto, for the encoding it will be read in, so
    // that a caller converts twice only what may fail.
    bool mayFailToEncode(const unsigned char *head, std::size_t size);
    StreamResult convertSpooled(const ReadFunction &read, const WriteFunction &write);

    // After an input that failed with EILSEQ: where and why its text did not fit the
    // encoding ("the bytes at offset 12 are not valid GBK"); nothing otherwise.
    std::optional<Message> encodingFailure() const;
    // True when the last input had no byte-order mark, no encoding was named, and it
    // is clearly not UTF-8: more than 8 invalid sequences in its first 64 KiB, or any
    // in an input shorter than that.
    bool lookedNotUtf8() const noexcept;
    // True when the named encoding's text holds NUL bytes (UTF-16, UTF-32), so that
    // they are no sign of binary data.
    bool encodingHasNulBytes() const noexcept;
    // For such an input: the encoding that the detector recognised in its first 64 KiB
    // (iconv's name); nothing when it recognised none or this build cannot detect.
    std::optional<std::string> suggestedEncoding() const;
    // What the last input was read in: "UTF-8", "UTF-16LE", "UTF-16BE" or the name of
    // its encoding; empty when its encoding was to be detected and was not recognised
    // (the input then failed with EILSEQ, and nothing of it was written).
    std::string readEncoding() const;
    // After an input whose encoding was to be detected and was not recognised: true
    // when its first bytes still look like text (no NUL byte, control characters at
    // most one byte in a hundred), so that not knowing its encoding is an error, not a
    // sign that it is no text at all.
    bool unrecognisedText() const noexcept;

    // Off by default. On, an input that is not valid text in its encoding (for UTF-8:
    // an invalid sequence anywhere) ends at the first such place as a failed read with
    // EILSEQ, and encodingFailure() says where: for callers that rewrite only text.
    void setRequireText(bool on) noexcept;
    // After an input that failed with EILSEQ: true when the text was read but a
    // converted character cannot be written in the encoding.
    bool failedToEncode() const noexcept;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace morvik
