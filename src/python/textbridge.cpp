#include "textbridge.h"

#include "largememory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace morvik::python {
namespace {

// Below this many characters, releasing and taking back the GIL costs more than the
// conversion that another thread could overlap.
constexpr std::size_t longText = 16 * 1024;

class UnlockedWhileLong
{
public:
    explicit UnlockedWhileLong(std::size_t size)
        : m_thread(size >= longText ? PyEval_SaveThread() : nullptr)
    {
    }
    ~UnlockedWhileLong()
    {
        if (m_thread)
            PyEval_RestoreThread(m_thread);
    }
    UnlockedWhileLong(const UnlockedWhileLong &) = delete;
    UnlockedWhileLong &operator=(const UnlockedWhileLong &) = delete;

private:
    PyThreadState *m_thread;
};

// A long text is converted twice, piece by piece: once to learn the result's size and
// storage, once to write it. Fresh memory costs more than converting, so only the
// result takes any. Each piece ends just after a line break: no conversion looks across
// one (protection stops at white space, a sequence never holds a break), so the pieces
// give what the whole text gives.
constexpr std::size_t pieceSize = 256 * 1024;

template <typename Unit>
std::size_t pieceEnd(const Unit *text, std::size_t size, std::size_t start, std::size_t length = pieceSize) noexcept
{
    if (size - start <= length)
        return size;
    const Unit *end = std::find(text + start + length, text + size, Unit('\n'));
    return end == text + size ? size : std::size_t(end - text) + 1;
}

constexpr bool isHigh(char32_t u) noexcept { return (u & 0xFFFFFC00u) == 0xD800u; }
constexpr bool isLow(char32_t u) noexcept { return (u & 0xFFFFFC00u) == 0xDC00u; }

// The length and storage of the str that UTF-16 units make. With pairsCombine a
// surrogate pair is one character; without, every unit is one, as a str of two bytes a
// character stores lone surrogates that happen to stand next to each other.
class StrShape
{
public:
    void add(std::u16string_view units, bool pairsCombine) noexcept
    {
        std::size_t pairs = 0;
        if (pairsCombine) {
            for (std::size_t i = 1; i < units.size(); ++i)
                pairs += isHigh(units[i - 1]) & isLow(units[i]);
        }
        for (char16_t u : units)
            m_bits |= u;
        m_length += units.size() - pairs;
        m_astral = m_astral || pairs > 0;
    }
    std::size_t length() const noexcept { return m_length; }
    Py_UCS4 maxchar() const noexcept
    {
        return m_astral ? 0x10FFFF : m_bits < 0x80 ? 0x7F : m_bits < 0x100 ? 0xFF : 0xFFFF;
    }

private:
    std::size_t m_length = 0;
    unsigned m_bits = 0;
    bool m_astral = false;
};

// Writes units into str from character offset on; returns the offset after them.
std::size_t fillAt(PyObject *str, std::size_t offset, std::u16string_view units, bool pairsCombine) noexcept
{
    void *data = PyUnicode_DATA(str);
    switch (PyUnicode_KIND(str)) {
    case PyUnicode_1BYTE_KIND:
        std::copy(units.begin(), units.end(), static_cast<Py_UCS1 *>(data) + offset);
        return offset + units.size();
    case PyUnicode_2BYTE_KIND:
        std::memcpy(static_cast<Py_UCS2 *>(data) + offset, units.data(), units.size() * sizeof(char16_t));
        return offset + units.size();
    default: {
        Py_UCS4 *out = static_cast<Py_UCS4 *>(data) + offset;
        for (std::size_t i = 0; i < units.size(); ++i) {
            char32_t c = units[i];
            if (pairsCombine && isHigh(c) && i + 1 < units.size() && isLow(units[i + 1]))
                c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
            *out++ = c;
        }
        return std::size_t(out - static_cast<Py_UCS4 *>(data));
    }
    }
}

py::str newStr(std::size_t length, Py_UCS4 maxchar)
{
    PyObject *str = PyUnicode_New(Py_ssize_t(length), maxchar);
    if (!str)
        throw py::error_already_set();
    preferHugePages(PyUnicode_DATA(str), length * PyUnicode_KIND(str));
    return py::reinterpret_steal<py::str>(str);
}

py::str newStr(const StrShape &shape)
{
    return newStr(shape.length(), shape.maxchar());
}

py::str strFromUnits(std::u16string_view units, bool pairsCombine)
{
    StrShape shape;
    shape.add(units, pairsCombine);
    py::str str = newStr(shape);
    {
        UnlockedWhileLong unlocked(units.size());
        fillAt(str.ptr(), 0, units, pairsCombine);
    }
    return str;
}

void appendUtf16(const Py_UCS4 *text, std::size_t size, std::u16string &units)
{
    for (std::size_t i = 0; i < size; ++i) {
        const char32_t c = text[i];
        if (c > 0xFFFF) {
            units += char16_t(0xD800 + ((c - 0x10000) >> 10));
            units += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            units += char16_t(c);
        }
    }
}

// A str in its own storage, handed to the library as UTF-16 piece by piece: two bytes
// a character as they are, one byte widened, four bytes with pairs for the characters
// beyond U+FFFF.
class StrText
{
public:
    explicit StrText(PyObject *str)
        : m_kind(PyUnicode_KIND(str))
        , m_data(PyUnicode_DATA(str))
        , m_size(std::size_t(PyUnicode_GET_LENGTH(str)))
    {
    }

    std::size_t size() const noexcept { return m_size; }
    // Only pairs made from four-byte characters go back to one character.
    bool pairsCombine() const noexcept { return m_kind == PyUnicode_4BYTE_KIND; }

    // A surrogate beside four-byte characters could not be told from half of a pair.
    bool holdsSurrogateAmongFourByte() const noexcept
    {
        if (m_kind != PyUnicode_4BYTE_KIND)
            return false;
        const auto *text = static_cast<const Py_UCS4 *>(m_data);
        return std::any_of(text, text + m_size, [](Py_UCS4 c) { return c - 0xD800u < 0x800u; });
    }

    // onConverted(converted UTF-16) for each piece, or for the whole text when whole.
    template <typename OnConverted>
    void convert(const Converter &converter, bool whole, OnConverted &&onConverted) const
    {
        std::u16string units;
        std::size_t start = 0;
        do {
            const std::size_t end = whole ? m_size : endOfPiece(start);
            if (m_kind == PyUnicode_2BYTE_KIND) {
                onConverted(converter.convert(
                    std::u16string_view(static_cast<const char16_t *>(m_data) + start, end - start)));
            } else {
                units.clear();
                if (m_kind == PyUnicode_1BYTE_KIND)
                    units.append(static_cast<const Py_UCS1 *>(m_data) + start, static_cast<const Py_UCS1 *>(m_data) + end);
                else
                    appendUtf16(static_cast<const Py_UCS4 *>(m_data) + start, end - start, units);
                onConverted(converter.convert(units));
            }
            start = end;
        } while (start < m_size);
    }

private:
    std::size_t endOfPiece(std::size_t start) const noexcept
    {
        switch (m_kind) {
        case PyUnicode_1BYTE_KIND:
            return pieceEnd(static_cast<const Py_UCS1 *>(m_data), m_size, start);
        case PyUnicode_2BYTE_KIND:
            return pieceEnd(static_cast<const Py_UCS2 *>(m_data), m_size, start);
        default:
            return pieceEnd(static_cast<const Py_UCS4 *>(m_data), m_size, start);
        }
    }

    int m_kind;
    const void *m_data;
    std::size_t m_size;
};

std::string utf8Of(py::handle text)
{
    PyObject *bytes = PyUnicode_AsEncodedString(text.ptr(), "utf-8", "surrogatepass");
    if (!bytes)
        throw py::error_already_set();
    return std::string(py::reinterpret_steal<py::bytes>(bytes));
}

// A lone surrogate goes through as the three bytes of its value, which are not
// valid UTF-8 and so pass the library unchanged, and comes back as itself.
py::str convertThroughUtf8(const Converter &converter, py::handle text)
{
    const std::string utf8 = utf8Of(text);
    std::string converted;
    {
        UnlockedWhileLong unlocked(utf8.size());
        converted = converter.convert(utf8);
    }
    PyObject *str = PyUnicode_DecodeUTF8(converted.data(), Py_ssize_t(converted.size()), "surrogatepass");
    if (!str)
        throw py::error_already_set();
    return py::reinterpret_steal<py::str>(str);
}

// A long str of two or four bytes a character whose conversion keeps its length goes
// straight into a result of the same storage in one pass. A str must be stored in the
// narrowest form that holds its characters, so a result that no longer needs that
// storage is then made again in a narrower one. Nothing when the conversion would
// change the length.
template <typename Unit>
std::optional<py::str> convertInSameStorage(const Converter &converter, py::handle text)
{
    constexpr Py_UCS4 widest = sizeof(Unit) == 2 ? 0xFFFF : 0x10FFFF;
    constexpr Py_UCS4 narrower = sizeof(Unit) == 2 ? 0xFF : 0xFFFF;
    const std::size_t size = std::size_t(PyUnicode_GET_LENGTH(text.ptr()));
    const std::basic_string_view<Unit> units(static_cast<const Unit *>(PyUnicode_DATA(text.ptr())), size);
    py::str result = newStr(size, widest);
    auto *out = static_cast<Unit *>(PyUnicode_DATA(result.ptr()));
    Py_UCS4 bits = 0;
    {
        UnlockedWhileLong unlocked(size);
        if (!converter.convertInto(units, out))
            return std::nullopt;
        for (std::size_t i = 0; i < size; ++i)
            bits |= out[i];
    }
    if (bits > narrower)
        return result;
    PyObject *narrow = PyUnicode_FromKindAndData(sizeof(Unit), out, Py_ssize_t(size));
    if (!narrow)
        throw py::error_already_set();
    return py::reinterpret_steal<py::str>(narrow);
}

// A short str of one byte a character, widened and converted on the stack, then made
// in the storage its result needs.
std::optional<py::str> convertShortOneByteStr(const Converter &converter, py::handle text)
{
    constexpr std::size_t shortText = 256;
    const std::size_t size = std::size_t(PyUnicode_GET_LENGTH(text.ptr()));
    if (size > shortText)
        return std::nullopt;
    char16_t in[shortText];
    char16_t out[shortText];
    const auto *data = static_cast<const Py_UCS1 *>(PyUnicode_DATA(text.ptr()));
    std::copy(data, data + size, in);
    if (!converter.convertInto(std::u16string_view(in, size), out))
        return std::nullopt;
    return strFromUnits(std::u16string_view(out, size), false);
}

py::str convertStr(const Converter &converter, py::handle text)
{
    std::optional<py::str> converted;
    if (PyUnicode_KIND(text.ptr()) == PyUnicode_2BYTE_KIND)
        converted = convertInSameStorage<char16_t>(converter, text);
    else if (PyUnicode_KIND(text.ptr()) == PyUnicode_4BYTE_KIND)
        converted = convertInSameStorage<char32_t>(converter, text);
    else
        converted = convertShortOneByteStr(converter, text);
    if (converted)
        return *converted;
    const StrText str(text.ptr());
    const bool combine = str.pairsCombine();
    // Markdown is one document: a piece of it has another structure.
    const bool wholeText = converter.options().syntax == Syntax::Markdown;
    bool throughUtf8 = false;
    std::u16string whole;
    StrShape shape;
    {
        UnlockedWhileLong unlocked(str.size());
        throughUtf8 = str.holdsSurrogateAmongFourByte();
        if (!throughUtf8 && (str.size() <= pieceSize || wholeText))
            str.convert(converter, true, [&](std::u16string converted) { whole = std::move(converted); });
        else if (!throughUtf8)
            str.convert(converter, false, [&](const std::u16string &converted) { shape.add(converted, combine); });
    }
    if (throughUtf8)
        return convertThroughUtf8(converter, text);
    if (str.size() <= pieceSize || wholeText)
        return strFromUnits(whole, combine);
    py::str result = newStr(shape);
    {
        UnlockedWhileLong unlocked(str.size());
        std::size_t offset = 0;
        str.convert(converter, false,
                    [&](const std::u16string &converted) { offset = fillAt(result.ptr(), offset, converted, combine); });
    }
    return result;
}

constexpr std::size_t bytePieceSize = 4 * pieceSize;

template <typename OnConverted>
void convertBytePieces(const Converter &converter, std::string_view text, OnConverted &&onConverted)
{
    std::size_t start = 0;
    do {
        const std::size_t end = pieceEnd(text.data(), text.size(), start, bytePieceSize);
        onConverted(converter.convert(text.substr(start, end - start)));
        start = end;
    } while (start < text.size());
}

py::bytes newBytes(std::size_t size)
{
    PyObject *bytes = PyBytes_FromStringAndSize(nullptr, Py_ssize_t(size));
    if (!bytes)
        throw py::error_already_set();
    preferHugePages(PyBytes_AS_STRING(bytes), size);
    return py::reinterpret_steal<py::bytes>(bytes);
}

py::bytes convertBytes(const Converter &converter, py::handle bytes)
{
    const std::string_view text(PyBytes_AS_STRING(bytes.ptr()), std::size_t(PyBytes_GET_SIZE(bytes.ptr())));
    std::string whole;
    std::size_t size = 0;
    const bool wholeText = text.size() <= bytePieceSize || converter.options().syntax == Syntax::Markdown;
    {
        UnlockedWhileLong unlocked(text.size());
        if (wholeText)
            whole = converter.convert(text);
        else
            convertBytePieces(converter, text, [&](const std::string &converted) { size += converted.size(); });
    }
    py::bytes result = newBytes(wholeText ? whole.size() : size);
    char *out = PyBytes_AS_STRING(result.ptr());
    {
        UnlockedWhileLong unlocked(text.size());
        if (wholeText) {
            std::memcpy(out, whole.data(), whole.size());
        } else {
            convertBytePieces(converter, text, [&](const std::string &converted) {
                std::memcpy(out, converted.data(), converted.size());
                out += converted.size();
            });
        }
    }
    return result;
}

[[noreturn]] void notText(py::handle text)
{
    throw py::type_error("text must be str or bytes, not "
                         + std::string(py::str(py::type::handle_of(text).attr("__name__"))));
}

} // namespace

py::object convertText(const Converter &converter, py::handle text)
{
    if (PyUnicode_Check(text.ptr()))
        return convertStr(converter, text);
    if (PyBytes_Check(text.ptr()))
        return convertBytes(converter, text);
    notText(text);
}

std::vector<Change> changesIn(const Converter &converter, py::handle text)
{
    std::string utf8;
    std::string_view view;
    if (PyUnicode_Check(text.ptr())) {
        utf8 = utf8Of(text);
        view = utf8;
    } else if (PyBytes_Check(text.ptr())) {
        view = std::string_view(PyBytes_AS_STRING(text.ptr()), std::size_t(PyBytes_GET_SIZE(text.ptr())));
    } else {
        notText(text);
    }
    std::vector<Change> changes;
    {
        UnlockedWhileLong unlocked(view.size());
        converter.check(view, [&changes](const Change &change) { changes.push_back(change); });
    }
    return changes;
}

py::str strFromUtf16(std::u16string_view units)
{
    return strFromUnits(units, true);
}

} // namespace morvik::python
