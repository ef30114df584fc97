#include "keywordoptions.h"

#include <map>
#include <mutex>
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

std::string typeName(py::handle value)
{
    return py::str(py::type::handle_of(value).attr("__name__"));
}

[[noreturn]] void wrongType(const char *keyword, const char *expected, py::handle value)
{
    throw py::type_error(std::string(keyword) + " must be " + expected + ", not " + typeName(value));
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

bool namesNoClass(std::string_view list)
{
    return list.find_first_not_of(" \t,") == std::string_view::npos;
}

// A list of names or one comma-separated string; an empty list is no option, except for
// only, where it would mean converting nothing.
std::optional<std::string> classList(const Keyword &keyword, py::handle value)
{
    std::string joined;
    if (py::isinstance<py::str>(value)) {
        joined = utf8Of(value);
    } else {
        if (!py::isinstance<py::list>(value) && !py::isinstance<py::tuple>(value) && !py::isinstance<py::set>(value)
            && !py::isinstance<py::frozenset>(value))
            wrongType(keyword.python, "a str or a list of str", value);
        bool first = true;
        for (py::handle name : value) {
            if (!py::isinstance<py::str>(name))
                wrongType(keyword.python, "a str or a list of str", name);
            joined += (first ? "" : ",") + utf8Of(name);
            first = false;
        }
        if (first && std::string_view(keyword.python) != "only")
            return std::nullopt;
    }
    if (std::string_view(keyword.python) == "only" && namesNoClass(joined))
        throw py::value_error("only names no class: give one or more of letters, digits, punct, space, kana, "
                              "symbols and hangul (or leave only out to convert the default four)");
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

std::string acceptedKeywords(const Signature &signature)
{
    std::string names;
    for (const Keyword &keyword : keywords) {
        if (!signature.takesPeriod && std::string_view(keyword.python) == "period")
            continue;
        names += std::string(names.empty() ? "" : ", ") + keyword.python;
    }
    return names;
}

void replaceAll(std::string &text, std::string_view from, std::string_view to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The parser's sentence with the keywords for the command line's options.
std::string inPythonWords(std::string message)
{
    for (const Keyword &keyword : keywords) {
        replaceAll(message, "option '" + std::string(keyword.option) + "'", "keyword '" + std::string(keyword.python) + "'");
        replaceAll(message, "'" + std::string(keyword.option) + "'", "'" + std::string(keyword.python) + "'");
    }
    replaceAll(message, "--to-full", "to_full");
    replaceAll(message, "--to-half", "to_half");
    return message;
}

} // namespace

Direction directionNamed(py::handle name)
{
    if (!py::isinstance<py::str>(name))
        throw py::type_error("direction must be a str, 'half' or 'full', not " + typeName(name));
    const std::string text = py::str(name);
    if (text == "half")
        return Direction::ToHalf;
    if (text == "full")
        return Direction::ToFull;
    if (text == "fold")
        return Direction::Fold;
    throw py::value_error("direction must be 'half', 'full' or 'fold', not " + std::string(py::repr(name)));
}

const char *directionName(Direction direction) noexcept
{
    return direction == Direction::ToHalf ? "half" : direction == Direction::Fold ? "fold" : "full";
}

OptionStrings optionStrings(const Signature &signature, py::handle given)
{
    OptionStrings strings;
    if (!given || given.is_none())
        return strings;
    const py::dict keywordsGiven = py::reinterpret_borrow<py::dict>(given);
    for (const auto &item : keywordsGiven) {
        const std::string name = py::str(item.first);
        bool known = false;
        for (const Keyword &keyword : keywords)
            known = known || (name == keyword.python && (signature.takesPeriod || name != "period"));
        for (const char *positional : signature.positional)
            known = known || (positional && name == positional);
        if (!known)
            throw py::type_error(std::string(signature.name) + "() got an unexpected keyword argument '" + name
                                 + "'; it takes " + acceptedKeywords(signature));
    }
    for (const Keyword &keyword : keywords) {
        if (!keywordsGiven.contains(keyword.python))
            continue;
        const py::handle value = keywordsGiven[keyword.python];
        if (value.is_none())
            continue;
        // 'ideographic' is the parser's own default; passing it would clash with
        // unicode=True, which has its own full stop.
        if (std::string_view(keyword.python) == "period" && py::isinstance<py::str>(value)
            && std::string(py::str(value)) == "ideographic")
            continue;
        if (const auto text = valueOf(keyword, value))
            strings.emplace_back(keyword.option, *text);
    }
    return strings;
}

Options optionsFrom(Direction direction, const OptionStrings &strings)
{
    try {
        OptionParser parser;
        for (const auto &[option, value] : strings)
            parser.set(option, value);
        return parser.finish(direction);
    } catch (const OptionError &error) {
        throw py::value_error(inPythonWords(error.what()));
    }
}

std::shared_ptr<const Converter> cachedConverter(Direction direction, const OptionStrings &strings)
{
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const Converter>> cache;
    constexpr std::size_t mostKept = 64;
    std::string key(directionName(direction));
    for (const auto &[option, value] : strings) {
        key += '\0';
        key += option;
        key += '\0';
        key += value;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (const auto found = cache.find(key); found != cache.end())
            return found->second;
    }
    auto converter = std::make_shared<const Converter>(optionsFrom(direction, strings));
    std::lock_guard<std::mutex> lock(mutex);
    if (cache.size() >= mostKept)
        cache.clear();
    cache.emplace(std::move(key), converter);
    return converter;
}

void tooManyPositional(const Signature &signature, std::size_t given)
{
    const std::size_t takes = signature.positional[1] ? 2 : 1;
    throw py::type_error(std::string(signature.name) + "() takes " + std::to_string(takes) + " positional argument"
                         + (takes == 1 ? "" : "s") + " but " + std::to_string(given) + " were given");
}

void missingPositional(const Signature &signature, const char *name)
{
    throw py::type_error(std::string(signature.name) + "() missing required argument: '" + name + "'");
}

} // namespace morvik::python
