#pragma once

#include <cstddef>
#include <optional>
#include <string>

// What encoding the first bytes of an input that is not UTF-8 are in, as a detector made
// for this recognises it (libuchardet), checked against iconv: never a guess of our own.
namespace morvik::converter {

// Whether this build has the detector (and iconv to read what it names).
bool haveDetector() noexcept;

// The encoding of data, the first bytes of an input, by iconv's name; nothing when the
// detector recognises none, or when data does not decode in the one it names. atEnd:
// data is the whole input (otherwise a character cut short at its end is no fault).
//
// Shift_JIS is named CP932 whenever the bytes decode in it: Windows wrote most such
// files, CP932 reads all of Shift_JIS and Windows' extensions (NEC and IBM rows), and
// glibc's SHIFT_JIS reads 5C as the yen sign, 7E as an overline and 81 7C as U+2212,
// where Windows meant '\', '~' and U+FF0D.
std::optional<std::string> detectEncoding(const unsigned char *data, std::size_t size, bool atEnd);

// Whether two names are one encoding to iconv's eyes as far as a user spells them
// ("utf8", "UTF-8", "utf_8"): case, '-' and '_' aside.
bool sameEncodingName(const std::string &a, const std::string &b) noexcept;

} // namespace morvik::converter
