#include "textbridge.h"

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

constexpr bool isHigh(char32_t u) noexcept { return (u & 0xFFFFFC00u) == 0xD800u; }
constexpr bool isLow(char32_t u) noexcept { return (u & 0xFFFFFC00u) == 0xDC00u; }

// The length and widest character of the str that units make, which fix its storage.
struct StrShape {
    std::size_t length;
    Py_UCS4 maxchar;
};

StrShape shapeOf(std::u16string_view units, bool pairsCombine) noexcept
{
    std::size_t pairs = 0;
    if (pairsCombine) {
        for (std::size_t i = 1; i < units.size(); ++i)
            pairs += isHigh(units[i - 1]) & isLow(units[i]);
    }
    if (pairs > 0)
        return {units.size() - pairs, 0x10FFFF};
    unsigned bits = 0;
    for (char16_t u : units)
        bits |= u;
    return {units.size(), bits < 0x80 ? 0x7Fu : bits < 0x100 ? 0xFFu : 0xFFFFu};
}

void fill(PyObject *str, std::u16string_view units) noexcept
{
    void *data = PyUnicode_DATA(str);
    switch (PyUnicode_KIND(str)) {
    case PyUnicode_1BYTE_KIND: {
        auto *out = static_cast<Py_UCS1 *>(data);
        for (std::size_t i = 0; i < units.size(); ++i)
            out[i] = Py_UCS1(units[i]);
        break;
    }
    case PyUnicode_2BYTE_KIND:
        std::memcpy(data, units.data(), units.size() * sizeof(char16_t));
        break;
    default: {
        auto *out = static_cast<Py_UCS4 *>(data);
        for (std::size_t i = 0; i < units.size(); ++i) {
            char32_t c = units[i];
            if (isHigh(c) && i + 1 < units.size() && isLow(units[i + 1]))
                c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
            *out++ = c;
        }
        break;
    }
    }
}

// pairsCombine false: every unit is one character, as a str of kind 2 stores lone
// surrogates that happen to stand next to each other.
py::str strFromUnits(std::u16string_view units, bool pairsCombine)
{
    StrShape shape;
    {
        UnlockedWhileLong unlocked(units.size());
        shape = shapeOf(units, pairsCombine);
    }
    PyObject *str = PyUnicode_New(Py_ssize_t(shape.length), shape.maxchar);
    if (!str)
        throw py::error_already_set();
    {
        UnlockedWhileLong unlocked(units.size());
        fill(str, units);
    }
    return py::reinterpret_steal<py::str>(str);
}

std::u16string widened(const Py_UCS1 *text, std::size_t size)
{
    std::u16string units(size, u'\0');
    for (std::size_t i = 0; i < size; ++i)
        units[i] = text[i];
    return units;
}

// UTF-16 for four-byte characters; nothing when the str holds a surrogate, which
// UTF-16 could not tell from half of a pair.
std::optional<std::u16string> asUtf16(const Py_UCS4 *text, std::size_t size)
{
    std::size_t astral = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (text[i] - 0xD800u < 0x800u)
            return std::nullopt;
        astral += text[i] > 0xFFFF;
    }
    std::u16string units(size + astral, u'\0');
    char16_t *out = units.data();
    for (std::size_t i = 0; i < size; ++i) {
        const char32_t c = text[i];
        if (c > 0xFFFF) {
            *out++ = char16_t(0xD800 + ((c - 0x10000) >> 10));
            *out++ = char16_t(0xDC00 + (c & 0x3FF));
        } else {
            *out++ = char16_t(c);
        }
    }
    return units;
}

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

py::str convertStr(const Converter &converter, py::handle text)
{
    PyObject *str = text.ptr();
    const std::size_t size = std::size_t(PyUnicode_GET_LENGTH(str));
    const void *data = PyUnicode_DATA(str);
    std::u16string converted;
    switch (PyUnicode_KIND(str)) {
    case PyUnicode_2BYTE_KIND: {
        UnlockedWhileLong unlocked(size);
        converted = converter.convert(std::u16string_view(static_cast<const char16_t *>(data), size));
        break;
    }
    case PyUnicode_1BYTE_KIND: {
        UnlockedWhileLong unlocked(size);
        converted = converter.convert(widened(static_cast<const Py_UCS1 *>(data), size));
        break;
    }
    default: {
        std::optional<std::u16string> units;
        {
            UnlockedWhileLong unlocked(size);
            units = asUtf16(static_cast<const Py_UCS4 *>(data), size);
            if (units)
                converted = converter.convert(*units);
        }
        if (!units)
            return convertThroughUtf8(converter, text);
        units.reset();
        return strFromUnits(converted, true);
    }
    }
    return strFromUnits(converted, false);
}

py::bytes convertBytes(const Converter &converter, py::handle bytes)
{
    const std::string_view text(PyBytes_AS_STRING(bytes.ptr()), std::size_t(PyBytes_GET_SIZE(bytes.ptr())));
    std::string converted;
    {
        UnlockedWhileLong unlocked(text.size());
        converted = converter.convert(text);
    }
    PyObject *result = PyBytes_FromStringAndSize(nullptr, Py_ssize_t(converted.size()));
    if (!result)
        throw py::error_already_set();
    {
        UnlockedWhileLong unlocked(converted.size());
        std::memcpy(PyBytes_AS_STRING(result), converted.data(), converted.size());
    }
    return py::reinterpret_steal<py::bytes>(result);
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
    UnlockedWhileLong unlocked(view.size());
    converter.check(view, [&changes](const Change &change) { changes.push_back(change); });
    return changes;
}

py::str strFromUtf16(std::u16string_view units)
{
    return strFromUnits(units, true);
}

} // namespace morvik::python
