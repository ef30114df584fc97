#pragma once

#include "options.h"

#include <cstddef>
#include <cstdint>
#include <functional>

// Where a change is: its line, its column in the unit the user chose, and its offset
// in bytes from the start of the file. The fast check and the character-by-character
// filter both count through here, so that they report the same positions.
//
// The text counted is UTF-8, or what passes through as if it were: a byte that is not
// part of a valid sequence counts as a character unless it is 10xxxxxx. A file in
// UTF-16 or another encoding is counted in its decoded form: its byte columns are
// UTF-8 bytes of the line, as an editor holds it, and its offsets are the file's, each
// character weighing what it takes there.
namespace morvik::converter {

using morvik::ColumnUnit;

// East Asian wide and full-width characters, which a terminal shows two cells wide.
bool isWide(char32_t c) noexcept;

class PositionCounter
{
public:
    enum class FileEncoding { Utf8, Utf16, Other };
    // For FileEncoding::Other: the bytes in the file of one UTF-8 character.
    using SizeFunction = std::function<std::size_t(const unsigned char *utf8, std::size_t length)>;

    explicit PositionCounter(ColumnUnit unit = ColumnUnit::Characters) noexcept
        : m_unit(unit)
    {
    }
    void setUnit(ColumnUnit unit) noexcept { m_unit = unit; }

    // Starts a new input at line 1, column 1; startByte bytes of the file (a UTF-16
    // byte-order mark) come before the text.
    void reset(FileEncoding encoding = FileEncoding::Utf8, std::uint64_t startByte = 0,
               const SizeFunction *sizeOf = nullptr) noexcept;

    // Moves over [p, end), which starts and ends between characters.
    void advance(const unsigned char *p, const unsigned char *end) noexcept;
    // Moves over one character c of length bytes at p (c is invalid for a byte that is
    // not valid UTF-8): the character-by-character filter's step, kept short.
    void advanceOne(const unsigned char *p, std::size_t length, char32_t c) noexcept
    {
        if (m_atStart || c == U'\n' || c == U'\t' || length > 3 || m_unit == ColumnUnit::Display
            || m_encoding != FileEncoding::Utf8) {
            advance(p, p + length);
            return;
        }
        m_byte += length;
        m_column += m_unit == ColumnUnit::Bytes ? length : (length > 1 || (*p & 0xC0) != 0x80);
    }

    std::uint64_t line() const noexcept { return m_line; }
    std::uint64_t column() const noexcept { return m_column; }
    std::uint64_t byte() const noexcept { return m_byte; }

    static constexpr unsigned tabStop = 8;

private:
    std::uint64_t columnsOf(const unsigned char *p, const unsigned char *end) const noexcept;
    std::uint64_t fileBytesOf(const unsigned char *p, const unsigned char *end) const noexcept;

    ColumnUnit m_unit;
    FileEncoding m_encoding = FileEncoding::Utf8;
    const SizeFunction *m_sizeOf = nullptr;
    bool m_atStart = true;
    std::uint64_t m_line = 1;
    std::uint64_t m_column = 1;
    std::uint64_t m_byte = 0;
};

} // namespace morvik::converter
