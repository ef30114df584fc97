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

// The GIL released while a long text converts. Between pieces it is taken back for a
// moment to run Python's signal handlers, so that Ctrl-C stops a long conversion.
class Released
{
public:
    explicit Released(std::size_t size)
        : m_thread(size >= longText ? PyEval_SaveThread() : nullptr)
    {
    }
    ~Released()
    {
        if (m_thread)
            PyEval_RestoreThread(m_thread);
    }
    Released(const Released &) = delete;
    Released &operator=(const Released &) = delete;

    // False once a handler raised (KeyboardInterrupt): the caller stops, and
    // withoutGil() raises it once the GIL is back.
    bool keepGoing() noexcept
    {
        if (!m_thread)
            return !m_interrupted;
        PyEval_RestoreThread(m_thread);
        m_interrupted = m_interrupted || PyErr_CheckSignals() != 0;
        m_thread = PyEval_SaveThread();
        return !m_interrupted;
    }
    bool interrupted() const noexcept { return m_interrupted; }

private:
    PyThreadState *m_thread;
    bool m_interrupted = false;
};

// work(released) with the GIL released for a text of size characters or bytes; then
// raises what a signal handler raised meanwhile.
template <typename Work>
void withoutGil(std::size_t size, Work &&work)
{
    bool interrupted = false;
    {
        Released released(size);
        work(released);
        interrupted = released.interrupted();
    }
    if (interrupted)
        throw py::error_already_set();
}

// Texts are converted in pieces of this many characters (four times as many bytes),
// cut anywhere: only what keeps its length is converted piece by piece; the rest goes
// through the library's streams, which carry what a piece leaves open (a directive, a
// protected run, a character cut in two) into the next.
constexpr std::size_t pieceSize = 256 * 1024;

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
    fillAt(str.ptr(), 0, units, pairsCombine);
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

// A str in its own storage: one, two or four bytes a character.
class StrText
{
public:
    explicit StrText(PyObject *str)
        : m_kind(PyUnicode_KIND(str))
        , m_data(PyUnicode_DATA(str))
        , m_size(std::size_t(PyUnicode_GET_LENGTH(str)))
    {
    }

    int kind() const noexcept { return m_kind; }
    std::size_t size() const noexcept { return m_size; }
    Py_UCS4 at(std::size_t i) const noexcept { return PyUnicode_READ(m_kind, m_data, i); }
    template <typename Unit>
    std::basic_string_view<Unit> units() const noexcept
    {
        return {static_cast<const Unit *>(m_data), m_size};
    }

    bool keepsLength(const Converter &converter) const noexcept
    {
        switch (m_kind) {
        case PyUnicode_1BYTE_KIND:
            return converter.keepsLength(std::string_view(static_cast<const char *>(m_data), m_size));
        case PyUnicode_2BYTE_KIND:
            return converter.keepsLength(units<char16_t>());
        default:
            return converter.keepsLength(units<char32_t>());
        }
    }

    // A surrogate beside four-byte characters could not be told from half of a pair.
    bool holdsSurrogateAmongFourByte() const noexcept
    {
        if (m_kind != PyUnicode_4BYTE_KIND)
            return false;
        const auto *text = static_cast<const Py_UCS4 *>(m_data);
        return std::any_of(text, text + m_size, [](Py_UCS4 c) { return c - 0xD800u < 0x800u; });
    }

    // The whole text in UTF-16, its characters beyond U+FFFF as pairs.
    std::u16string utf16() const
    {
        if (m_kind == PyUnicode_2BYTE_KIND)
            return std::u16string(units<char16_t>());
        std::u16string result;
        if (m_kind == PyUnicode_1BYTE_KIND)
            result.assign(static_cast<const Py_UCS1 *>(m_data), static_cast<const Py_UCS1 *>(m_data) + m_size);
        else
            appendUtf16(static_cast<const Py_UCS4 *>(m_data), m_size, result);
        return result;
    }

private:
    int m_kind;
    const void *m_data;
    std::size_t m_size;
};

// A character in UTF-8; a surrogate as the three bytes of its value (Python's
// "surrogatepass"), which are not valid UTF-8 and so pass the library unchanged.
std::size_t putUtf8(Py_UCS4 c, unsigned char *out) noexcept
{
    if (c < 0x80) {
        out[0] = static_cast<unsigned char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
    out[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 4;
}

// A str read out in UTF-8, every read as full as a file's, a character cut in two
// where the buffer ends.
class StrUtf8Source
{
public:
    explicit StrUtf8Source(const StrText &text)
        : m_text(text)
    {
    }

    std::size_t read(unsigned char *buffer, std::size_t size) noexcept
    {
        std::size_t n = 0;
        for (;;) {
            while (n < size && m_pendingAt < m_pendingSize)
                buffer[n++] = m_pending[m_pendingAt++];
            if (n == size || m_next == m_text.size())
                return n;
            if (size - n >= 4) {
                n += putUtf8(m_text.at(m_next++), buffer + n);
            } else {
                m_pendingSize = putUtf8(m_text.at(m_next++), m_pending);
                m_pendingAt = 0;
            }
        }
    }

private:
    const StrText &m_text;
    std::size_t m_next = 0;
    unsigned char m_pending[4] = {};
    std::size_t m_pendingSize = 0;
    std::size_t m_pendingAt = 0;
};

// UTF-8 that StrUtf8Source gave (and the library converted) back into characters,
// written as they come; a character cut between two writes waits for the rest.
template <typename OnCharacter>
class Utf8Reader
{
public:
    explicit Utf8Reader(OnCharacter onCharacter)
        : m_onCharacter(std::move(onCharacter))
    {
    }

    void read(const unsigned char *data, std::size_t size) noexcept
    {
        for (std::size_t i = 0; i < size; ++i) {
            const unsigned char b = data[i];
            if (m_missing > 0 && (b & 0xC0) == 0x80) {
                m_character = (m_character << 6) | (b & 0x3F);
                if (--m_missing == 0)
                    m_onCharacter(m_character);
                continue;
            }
            // Only whole characters come in; a stray byte would stand for itself.
            m_missing = b < 0xC0 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
            m_character = m_missing == 0 ? b : b & (0x3F >> m_missing);
            if (m_missing == 0)
                m_onCharacter(m_character);
        }
    }

private:
    OnCharacter m_onCharacter;
    Py_UCS4 m_character = 0;
    int m_missing = 0;
};

// The text through the library's streams, in UTF-8: onCharacter(c) for each character
// of the result. False when a signal handler raised meanwhile.
template <typename OnCharacter>
bool streamStr(const Converter &converter, const StrText &text, Released &released, OnCharacter onCharacter)
{
    StrUtf8Source source(text);
    Utf8Reader<OnCharacter> reader(std::move(onCharacter));
    const StreamResult result = converter.convert(
        [&](unsigned char *buffer, std::size_t size) -> long {
            if (!released.keepGoing())
                return -1;
            return long(source.read(buffer, size));
        },
        [&](const unsigned char *data, std::size_t size) {
            reader.read(data, size);
            return true;
        });
    return result.status == StreamResult::Done;
}

// A long str whose conversion changes its length: once to learn the result's length
// and storage, once to write it, so that only the result takes fresh memory.
py::str convertLongStr(const Converter &converter, const StrText &text)
{
    std::size_t length = 0;
    Py_UCS4 widest = 0;
    withoutGil(text.size(), [&](Released &released) {
        streamStr(converter, text, released, [&](Py_UCS4 c) {
            ++length;
            widest = std::max(widest, c);
        });
    });
    py::str result = newStr(length, widest < 0x80 ? 0x7F : widest);
    {
        const int kind = PyUnicode_KIND(result.ptr());
        void *data = PyUnicode_DATA(result.ptr());
        std::size_t offset = 0;
        withoutGil(text.size(), [&](Released &released) {
            streamStr(converter, text, released, [&](Py_UCS4 c) {
                if (offset < length)
                    PyUnicode_WRITE(kind, data, offset++, c);
            });
        });
    }
    return result;
}

// A short str whose conversion may change its length, converted whole.
py::str convertShortStr(const Converter &converter, const StrText &text)
{
    const bool combine = text.kind() == PyUnicode_4BYTE_KIND;
    std::u16string converted;
    {
        Released released(text.size());
        converted = converter.convert(text.utf16());
    }
    return strFromUnits(converted, combine);
}

// A str of two or four bytes a character whose conversion keeps its length goes
// straight into a result of the same storage, piece by piece. A str must be stored in
// the narrowest form that holds its characters, so a result that no longer needs that
// storage is then made again in a narrower one.
template <typename Unit>
py::str convertInSameStorage(const Converter &converter, const StrText &text)
{
    constexpr Py_UCS4 widest = sizeof(Unit) == 2 ? 0xFFFF : 0x10FFFF;
    constexpr Py_UCS4 narrower = sizeof(Unit) == 2 ? 0xFF : 0xFFFF;
    const std::basic_string_view<Unit> units = text.units<Unit>();
    py::str result = newStr(units.size(), widest);
    auto *out = static_cast<Unit *>(PyUnicode_DATA(result.ptr()));
    Py_UCS4 bits = 0;
    withoutGil(units.size(), [&](Released &released) {
        for (std::size_t start = 0; start < units.size() && released.keepGoing(); start += pieceSize) {
            const auto piece = units.substr(start, pieceSize);
            converter.convertInto(piece, out + start);
            for (std::size_t i = 0; i < piece.size(); ++i)
                bits |= out[start + i];
        }
    });
    if (bits > narrower)
        return result;
    PyObject *narrow = PyUnicode_FromKindAndData(sizeof(Unit), out, Py_ssize_t(units.size()));
    if (!narrow)
        throw py::error_already_set();
    return py::reinterpret_steal<py::str>(narrow);
}

// A str of one byte a character whose conversion keeps its length, widened and
// converted piece by piece: once to learn the storage its result needs (a short one
// on the stack), once to write it.
py::str convertOneByteStr(const Converter &converter, const StrText &text)
{
    constexpr std::size_t shortText = 256;
    const std::basic_string_view<Py_UCS1> units = text.units<Py_UCS1>();
    if (units.size() <= shortText) {
        char16_t in[shortText];
        char16_t out[shortText];
        std::copy(units.begin(), units.end(), in);
        converter.convertInto(std::u16string_view(in, units.size()), out);
        return strFromUnits(std::u16string_view(out, units.size()), false);
    }
    std::u16string in(std::min(units.size(), pieceSize), u'\0');
    std::u16string out(in.size(), u'\0');
    const auto eachPiece = [&](auto onPiece) {
        withoutGil(units.size(), [&](Released &released) {
            for (std::size_t start = 0; start < units.size() && released.keepGoing(); start += pieceSize) {
                const std::size_t n = std::min(pieceSize, units.size() - start);
                std::copy(units.begin() + long(start), units.begin() + long(start + n), in.begin());
                converter.convertInto(std::u16string_view(in.data(), n), out.data());
                onPiece(start, std::u16string_view(out.data(), n));
            }
        });
    };
    StrShape shape;
    eachPiece([&](std::size_t, std::u16string_view piece) { shape.add(piece, false); });
    py::str result = newStr(shape);
    eachPiece([&](std::size_t start, std::u16string_view piece) { fillAt(result.ptr(), start, piece, false); });
    return result;
}

std::string utf8Of(py::handle text)
{
    PyObject *bytes = PyUnicode_AsEncodedString(text.ptr(), "utf-8", "surrogatepass");
    if (!bytes)
        throw py::error_already_set();
    return std::string(py::reinterpret_steal<py::bytes>(bytes));
}

py::str convertStr(const Converter &converter, py::handle str)
{
    const StrText text(str.ptr());
    if (text.keepsLength(converter)) {
        switch (text.kind()) {
        case PyUnicode_1BYTE_KIND:
            return convertOneByteStr(converter, text);
        case PyUnicode_2BYTE_KIND:
            return convertInSameStorage<char16_t>(converter, text);
        default:
            return convertInSameStorage<char32_t>(converter, text);
        }
    }
    if (text.size() > pieceSize || text.holdsSurrogateAmongFourByte())
        return convertLongStr(converter, text);
    return convertShortStr(converter, text);
}

py::bytes newBytes(std::size_t size)
{
    PyObject *bytes = PyBytes_FromStringAndSize(nullptr, Py_ssize_t(size));
    if (!bytes)
        throw py::error_already_set();
    preferHugePages(PyBytes_AS_STRING(bytes), size);
    return py::reinterpret_steal<py::bytes>(bytes);
}

// The text through the library's streams: onConverted(data, size) for each piece of
// the result. False when a signal handler raised meanwhile.
template <typename OnConverted>
bool streamBytes(const Converter &converter, std::string_view text, Released &released, OnConverted onConverted)
{
    std::size_t given = 0;
    const StreamResult result = converter.convert(
        [&](unsigned char *buffer, std::size_t size) -> long {
            if (!released.keepGoing())
                return -1;
            const std::size_t n = std::min(size, text.size() - given);
            std::memcpy(buffer, text.data() + given, n);
            given += n;
            return long(n);
        },
        [&](const unsigned char *data, std::size_t size) {
            onConverted(data, size);
            return true;
        });
    return result.status == StreamResult::Done;
}

constexpr std::size_t bytePieceSize = 4 * pieceSize;

// A long text is converted twice: once to learn the result's size, once to write it.
py::bytes convertBytes(const Converter &converter, py::handle bytes)
{
    const std::string_view text(PyBytes_AS_STRING(bytes.ptr()), std::size_t(PyBytes_GET_SIZE(bytes.ptr())));
    // Markdown is one document: a piece of it has another structure.
    if (text.size() <= bytePieceSize || converter.options().syntax == Syntax::Markdown) {
        std::string whole;
        {
            Released released(text.size());
            whole = converter.convert(text);
        }
        return py::bytes(whole);
    }
    std::size_t size = 0;
    withoutGil(text.size(), [&](Released &released) {
        streamBytes(converter, text, released, [&](const unsigned char *, std::size_t n) { size += n; });
    });
    py::bytes result = newBytes(size);
    {
        char *out = PyBytes_AS_STRING(result.ptr());
        std::size_t written = 0;
        withoutGil(text.size(), [&](Released &released) {
            streamBytes(converter, text, released, [&](const unsigned char *data, std::size_t n) {
                n = std::min(n, size - written);
                std::memcpy(out + written, data, n);
                written += n;
            });
        });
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
        Released released(view.size());
        converter.check(view, [&changes](const Change &change) { changes.push_back(change); });
    }
    return changes;
}

py::str strFromUtf16(std::u16string_view units)
{
    return strFromUnits(units, true);
}

} // namespace morvik::python
