#pragma once

#include <cstddef>
#include <optional>
#include <string>

// What encoding the first bytes of an input are in, for --encoding=auto: a detector of
// our own for the encodings our users have, which refuses rather than misreads.
//
// Each candidate (CP932, EUC-JP, GB18030, BIG5, EUC-KR, and UTF-16 or UTF-32 without a
// mark) is decoded with iconv; those that do not decode are out. The rest are weighed
// by how likely their text is in their language (languagemodel.h): how much of it falls
// into the encoding's own common rows. The most likely one is the answer when it is
// clearly ahead of the next. When it is only a little ahead, libuchardet, which knows
// how often each character is used, must name it too; when the first two are level
// and the rest far behind, libuchardet's choice between them is the answer. Anything
// else is not recognised. libuchardet is heard on its own only when no candidate
// decodes to plausible text, and then only for UTF-8 with a few stray bytes or a
// single-byte encoding whose text reads as words of an alphabet.
namespace morvik::converter {

// Whether this build can detect: it needs iconv (libuchardet only helps).
bool haveDetector() noexcept;

// The encoding of data, the first bytes of an input that is neither valid UTF-8 nor
// marked, by iconv's name; nothing when it is not sure. atEnd: data is the whole input
// (otherwise a character cut short at its end is no fault).
//
// Shift_JIS is named CP932: Windows wrote most such files, CP932 reads all of
// Shift_JIS and Windows' extensions (NEC and IBM rows), and glibc's SHIFT_JIS reads 5C
// as the yen sign, 7E as an overline and 81 7C as U+2212, where Windows meant '\', '~'
// and U+FF0D. GBK is named GB18030, which reads it byte for byte; EUC-KR is CP949 and
// BIG5 CP950 only where Windows' additions are needed.
std::optional<std::string> detectEncoding(const unsigned char *data, std::size_t size, bool atEnd);

// What --encoding=auto reads an input in, from its first bytes: UTF-16LE or UTF-16BE
// for a byte-order mark, UTF-8 for a UTF-8 mark or valid UTF-8 (ISO-2022-JP for 7-bit
// text with its escapes, UTF-16 or UTF-32 where NUL bytes in it make that the likelier
// text), else detectEncoding().
std::optional<std::string> inputEncoding(const unsigned char *data, std::size_t size, bool atEnd);

// Whether the first bytes of an input look like text in some encoding, whether or not
// its encoding is recognised: no NUL byte, and control characters (other than tab,
// line breaks, form feed and escape) at most one byte in a hundred.
bool looksLikeText(const unsigned char *data, std::size_t size) noexcept;

// Whether two names are one encoding to iconv's eyes as far as a user spells them
// ("utf8", "UTF-8", "utf_8"): case, '-' and '_' aside.
bool sameEncodingName(const std::string &a, const std::string &b) noexcept;

} // namespace morvik::converter
