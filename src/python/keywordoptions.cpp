#include "keywordoptions.h"

#include <string_view>

namespace morvik::python {
namespace {

enum class ValueKind { ClassList, Text, Flag };

struct Keyword {
    const char *python;
    const char *option;
    ValueKind kind;
};

// In the order the parser sees them, so that the first bad value is the one reported.
constexpr Keyword keywords[] = {
    {"only", "--only", ValueKind::ClassList},   {"exclude", "--except", ValueKind::ClassList},
    {"add", "--add", ValueKind::ClassList},     {"keep", "--keep", ValueKind::Text},
    {"period", "--period", ValueKind::Text},    {"protect", "--protect", ValueKind::ClassList},
    {"unicode", "--unicode", ValueKind::Flag},   {"syntax", "--syntax", ValueKind::Text},
};

[[noreturn]] void wrongType(const char *keyword, const char *expected, py::handle value)
{
    throw py::type_error(std::string(keyword) + " must be " + expected + ", not "
                         + std::string(py::str(py::type::handle_of(value).attr("__name__"))));
}

// UTF-8 with lone surrogates kept as their three bytes, which the parser rejects in
// its own words instead of Python's codec failing first.
std::string utf8Of(py::handle text)
{
    PyObject *bytes = PyUnicode_AsEncodedString(text.ptr(), "utf-8", "surrogatepass");
    if (!bytes)
        throw py::error_already_set();
    return std::string(py::reinterpret_steal<py::bytes>(bytes));
}

// A list of names or one comma-separated string; an empty list is no option, except for
// only, where it would mean converting nothing and the parser says what it takes.
std::optional<std::string> classList(const Keyword &keyword, py::handle value)
{
    if (py::isinstance<py::str>(value))
        return utf8Of(value);
    if (!py::isinstance<py::list>(value) && !py::isinstance<py::tuple>(value) && !py::isinstance<py::set>(value)
        && !py::isinstance<py::frozenset>(value))
        wrongType(keyword.python, "a str or a list of str", value);
    std::string joined;
    bool first = true;
    for (py::handle name : value) {
        if (!py::isinstance<py::str>(name))
            wrongType(keyword.python, "a str or a list of str", name);
        joined += (first ? "" : ",") + utf8Of(name);
        first = false;
    }
    if (first && std::string_view(keyword.python) != "only")
        return std::nullopt;
    return joined;
}

std::optional<std::string> valueOf(const Keyword &keyword, py::handle value)
{
    switch (keyword.kind) {
    case ValueKind::ClassList:
        return classList(keyword, value);
    case ValueKind::Text:
        if (!py::isinstance<py::str>(value))
            wrongType(keyword.python, "a str", value);
        return utf8Of(value);
    case ValueKind::Flag:
        if (!PyBool_Check(value.ptr()))
            wrongType(keyword.python, "a bool", value);
        return value.ptr() == Py_True ? std::optional<std::string>("") : std::nullopt;
    }
    return std::nullopt;
}

} // namespace

Direction directionNamed(const std::string &name)
{
    if (name == "half")
        return Direction::ToHalf;
    if (name == "full")
        return Direction::ToFull;
    throw py::value_error("direction must be 'half' or 'full', not '" + name + "'");
}

const char *directionName(Direction direction) noexcept
{
    return direction == Direction::ToHalf ? "half" : "full";
}

Options optionsFrom(Direction direction, const py::dict &given)
{
    for (const auto &item : given) {
        const std::string name = py::str(item.first);
        bool known = false;
        for (const Keyword &keyword : keywords)
            known = known || name == keyword.python;
        if (!known)
            throw py::type_error("unexpected keyword argument '" + name + "'");
    }
    OptionParser parser;
    for (const Keyword &keyword : keywords) {
        if (!given.contains(keyword.python))
            continue;
        const py::handle value = given[keyword.python];
        if (value.is_none())
            continue;
        if (const auto text = valueOf(keyword, value))
            parser.set(keyword.option, *text);
    }
    return parser.finish(direction);
}

} // namespace morvik::python
