// The Python module: names, signatures and docstrings over the library's Converter.
// Options are parsed and texts converted by the library; this file only binds.

#include "convert.h"
#include "keywordoptions.h"
#include "morvikversion.h"
#include "textbridge.h"

#include <pybind11/pybind11.h>

#include <new>
#include <string>
#include <utility>

namespace py = pybind11;
using namespace py::literals;
using morvik::Direction;
using morvik::python::changesIn;
using morvik::python::convertText;
using morvik::python::directionName;
using morvik::python::directionNamed;
using morvik::python::optionsFrom;
using morvik::python::strFromUtf16;

namespace {

// collections.namedtuple("Change", ...), made once at import and kept for the
// interpreter's life.
PyObject *changeType = nullptr;

py::list changeTuples(const std::vector<morvik::Change> &changes)
{
    py::list result(changes.size());
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const morvik::Change &change = changes[i];
        py::tuple fields = py::make_tuple(change.line, change.column, strFromUtf16(change.from), strFromUtf16(change.to));
        // tuple.__new__(Change, fields), as the named tuple's own constructor does.
        PyObject *item = PyTuple_Type.tp_new(reinterpret_cast<PyTypeObject *>(changeType),
                                             py::make_tuple(fields).ptr(), nullptr);
        if (!item)
            throw py::error_already_set();
        PyList_SET_ITEM(result.ptr(), Py_ssize_t(i), item);
    }
    return result;
}

// A library Converter with what it was made from, for repr() and pickling (dask and
// multiprocessing send converters to other processes).
class PyConverter
{
public:
    PyConverter(const std::string &direction, py::dict keywords)
        : m_direction(directionNamed(direction))
        , m_keywords(std::move(keywords))
        , m_converter(optionsFrom(m_direction, m_keywords))
    {
    }

    py::object convert(py::handle text) const { return convertText(m_converter, text); }
    py::list check(py::handle text) const { return changeTuples(changesIn(m_converter, text)); }
    std::string direction() const { return directionName(m_direction); }
    const py::dict &keywords() const noexcept { return m_keywords; }

    std::string repr() const
    {
        std::string text = "morvik.Converter('" + direction() + "'";
        for (const auto &item : m_keywords)
            text += ", " + std::string(py::str(item.first)) + "=" + std::string(py::repr(item.second));
        return text + ")";
    }

private:
    Direction m_direction;
    py::dict m_keywords;
    morvik::Converter m_converter;
};

// A converter's own calls, one short text each in a list comprehension or Series.map,
// skip pybind11's general dispatch: a vectorcall method with one positional argument.
PyTypeObject *converterType = nullptr;

// The converter behind self. pybind11's own lookup hashes the C++ type's name on every
// call, which costs as much as converting a short text; a Converter made by its own
// constructor keeps the value behind its first slot.
const PyConverter &converterOf(PyObject *self)
{
    auto *instance = reinterpret_cast<py::detail::instance *>(self);
    if (Py_TYPE(self) != converterType || !instance->simple_layout)
        return py::cast<const PyConverter &>(py::handle(self));
    // Made by Converter.__new__ alone: there is no converter to call.
    if (!instance->simple_holder_constructed)
        throw py::type_error("this Converter was not initialised: make one with morvik.Converter(direction)");
    return *static_cast<const PyConverter *>(instance->simple_value_holder[0]);
}

PyObject *convertFast(PyObject *self, PyObject *const *args, Py_ssize_t count, PyObject *names) noexcept
{
    if (count != 1 || (names && PyTuple_GET_SIZE(names) > 0)) {
        PyErr_SetString(PyExc_TypeError, "a Converter takes one positional argument, the text");
        return nullptr;
    }
    try {
        return converterOf(self).convert(args[0]).release().ptr();
    } catch (py::error_already_set &error) {
        error.restore();
    } catch (const py::builtin_exception &error) {
        error.set_error();
    } catch (const std::bad_alloc &) {
        PyErr_NoMemory();
    } catch (const std::exception &error) {
        PyErr_SetString(PyExc_RuntimeError, error.what());
    }
    return nullptr;
}

// converter(text) straight from the type's call slot: through __call__, Python would
// look the method up and bind it on every call, which costs as much as converting a
// short text.
PyObject *callConverter(PyObject *self, PyObject *args, PyObject *keywords) noexcept
{
    const Py_ssize_t count = PyTuple_GET_SIZE(args);
    const bool named = keywords && PyDict_GET_SIZE(keywords) > 0;
    return convertFast(self, &PyTuple_GET_ITEM(args, 0), named ? -1 : count, nullptr);
}

PyMethodDef callDef = {"__call__", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(convertFast)),
                       METH_FASTCALL | METH_KEYWORDS,
                       "__call__(self, text, /)\n\nConverts text: a str for a str, bytes for UTF-8 bytes."};
PyMethodDef convertDef = {"convert", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(convertFast)),
                          METH_FASTCALL | METH_KEYWORDS,
                          "convert(self, text, /)\n\nConverts text: a str for a str, bytes for UTF-8 bytes."};

void addFastMethod(py::class_<PyConverter> &type, PyMethodDef &method)
{
    PyObject *descriptor = PyDescr_NewMethod(reinterpret_cast<PyTypeObject *>(type.ptr()), &method);
    if (!descriptor)
        throw py::error_already_set();
    py::setattr(type, method.ml_name, py::reinterpret_steal<py::object>(descriptor));
}

py::object convertOnce(Direction direction, py::handle text, const py::dict &keywords)
{
    return convertText(morvik::Converter(optionsFrom(direction, keywords)), text);
}

const char *moduleDoc = R"doc(Conversion between half-width (ASCII) characters and their full-width forms.

The same conversion, options and error messages as the command-line filter
morvik-convert, on Python texts:

    >>> import morvik
    >>> morvik.to_half("ＡＢＣ　１２３，ｘ。")
    'ABC 123,x.'
    >>> morvik.to_full("Hello, world 1.5", protect="numbers")
    'Ｈｅｌｌｏ，　ｗｏｒｌｄ　１．５'
    >>> half = morvik.Converter("half", only=["letters", "digits"])
    >>> [half(s) for s in ["Ａ１，", "ｘ"]]
    ['A1，', 'x']

A text is a str (the result is a str; lone surrogates pass through unchanged) or
bytes holding UTF-8 (the result is bytes; bytes that are not valid UTF-8 pass through
unchanged). Long texts are converted without holding the GIL, so threads convert in
parallel.

Options, all keyword-only:
  only     classes to convert: a list of names or a comma-separated str
           (letters, digits, punct, space); all of them when not given
  exclude  classes not to convert (the command line's --except)
  add      classes added to the default four
  keep     a str of characters that never convert, in either width
  period   'ideographic' (U+3002, the default) or 'fullwidth' (U+FF0E): what '.'
           becomes towards full width (to_full only)
  protect  'numbers' (a separator between digits takes its digits' width) and/or
           'urls' (URLs and e-mail addresses stay as they are)
  unicode  True for exactly the width pairs of Unicode's character database
  syntax   'text' (the default) or 'markdown': only the text of a Markdown
           document converts, never its code, HTML, link destinations, front matter
           or syntax, and never so that its structure changes ('auto', knowing no
           file name, is 'text')
A value the options do not take raises ValueError with morvik-convert's wording; a
value of the wrong type raises TypeError.)doc";

const char *toHalfDoc = R"doc(to_half(text, *, only=None, exclude=None, add=None, keep='', protect=(), unicode=False, syntax='text')

Returns text with full-width characters turned into their half-width (ASCII) forms:
a str for a str, bytes for UTF-8 bytes.

    >>> morvik.to_half("（ａ）", keep="()")
    '（a）')doc";

const char *toFullDoc = R"doc(to_full(text, *, only=None, exclude=None, add=None, keep='', period='ideographic', protect=(), unicode=False, syntax='text')

Returns text with half-width (ASCII) characters turned into their full-width forms:
a str for a str, bytes for UTF-8 bytes.

    >>> morvik.to_full("Hi, 5.", exclude="punct")
    'Ｈｉ,　５.')doc";

const char *checkDoc = R"doc(check(text, direction, **options)

The changes that converting text would make, in order, as Change named tuples
(line, column, from_, to): line and column count from 1, the column in characters;
from_ and to are str. direction is 'half' or 'full'; options as for Converter.

    >>> morvik.check("f（x）", "half")
    [Change(line=1, column=2, from_='（', to='('), Change(line=1, column=4, from_='）', to=')')])doc";

const char *converterDoc = R"doc(Converter(direction, **options)

A conversion prepared once for many texts: direction is 'half' or 'full', options as
for to_half and to_full. Call it (or its convert method) on a str or bytes. Its calls
may run on several threads at once, and it can be pickled.

    >>> full = morvik.Converter("full", period="fullwidth")
    >>> full("a.")
    'ａ．'
    >>> df["text"].map(full)   # a pandas column)doc";

const char *detectDoc = R"doc(detect(data)

The encoding that data (bytes) is in, by a name that Python's codecs know, as
morvik-convert --encoding=auto reads a file: a byte-order mark ('UTF-16', or
'UTF-8-SIG' for UTF-8 with its mark), else 'UTF-8' when the first 64 KiB are valid
UTF-8, else what Morvik's detector recognises in them ('CP932', 'EUC-JP', 'GB18030',
'BIG5', 'EUC-KR', 'UTF-16LE'...). None when it is not sure: better no answer than a
wrong one.

    >>> morvik.detect("ｼｬﾝﾌﾟｰ,398円\r\n".encode("cp932"))
    'CP932'
    >>> pd.read_csv(path, encoding=morvik.detect(raw))   # raw: the file's bytes)doc";

const char *changeDoc = R"doc(One character, or sequence of characters, that a conversion changes:
line and column (from 1, the column in characters), from_ and to.)doc";

} // namespace

PYBIND11_MODULE(morvik, m)
{
    // The docstrings carry their own signatures, in Python's words rather than C++'s.
    py::options options;
    options.disable_function_signatures();
    m.doc() = moduleDoc;
    m.attr("__version__") = morvik::version;

    py::object change = py::module_::import("collections").attr("namedtuple")("Change", py::make_tuple("line", "column", "from_", "to"), "module"_a = "morvik");
    change.attr("__doc__") = changeDoc;
    changeType = change.inc_ref().ptr();
    m.attr("Change") = change;

    m.def(
        "to_half",
        [](py::handle text, py::object only, py::object exclude, py::object add, py::object keep, py::object protect,
           py::object unicode, py::object syntax) {
            return convertOnce(Direction::ToHalf, text,
                               py::dict("only"_a = only, "exclude"_a = exclude, "add"_a = add, "keep"_a = keep,
                                        "protect"_a = protect, "unicode"_a = unicode, "syntax"_a = syntax));
        },
        py::arg("text"), py::kw_only(), py::arg("only") = py::none(), py::arg("exclude") = py::none(),
        py::arg("add") = py::none(), py::arg("keep") = "", py::arg("protect") = py::tuple(),
        py::arg("unicode") = false, py::arg("syntax") = py::none(), toHalfDoc);

    m.def(
        "to_full",
        [](py::handle text, py::object only, py::object exclude, py::object add, py::object keep, py::object period,
           py::object protect, py::object unicode, py::object syntax) {
            // 'ideographic' is the parser's own default; passing it would clash with
            // unicode=True, which has its own full stop.
            if (py::isinstance<py::str>(period) && std::string(py::str(period)) == "ideographic")
                period = py::none();
            return convertOnce(Direction::ToFull, text,
                               py::dict("only"_a = only, "exclude"_a = exclude, "add"_a = add, "keep"_a = keep,
                                        "period"_a = period, "protect"_a = protect, "unicode"_a = unicode,
                                        "syntax"_a = syntax));
        },
        py::arg("text"), py::kw_only(), py::arg("only") = py::none(), py::arg("exclude") = py::none(),
        py::arg("add") = py::none(), py::arg("keep") = "", py::arg("period") = "ideographic",
        py::arg("protect") = py::tuple(), py::arg("unicode") = false, py::arg("syntax") = py::none(), toFullDoc);

    m.def(
        "check",
        [](py::handle text, const std::string &direction, py::kwargs options) {
            const morvik::Converter converter(optionsFrom(directionNamed(direction), options));
            return changeTuples(changesIn(converter, text));
        },
        py::arg("text"), py::arg("direction"), checkDoc);

    m.def(
        "detect",
        [](const py::bytes &data) -> py::object {
            std::optional<std::string> encoding;
            const std::string_view bytes = data;
            {
                py::gil_scoped_release released;
                encoding = morvik::detectEncoding(bytes);
            }
            if (!encoding)
                return py::none();
            // A mark is read as the encoding's, not as text, by these names.
            if (*encoding == "UTF-8" && bytes.substr(0, 3) == "\xEF\xBB\xBF")
                encoding = "UTF-8-SIG";
            else if (encoding->rfind("UTF-16", 0) == 0 && morvik::TextStream::startsWithUtf16Mark(
                         reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size()))
                encoding = "UTF-16";
            // An answer that Python cannot read in is no answer.
            try {
                py::module_::import("codecs").attr("lookup")(*encoding);
            } catch (const py::error_already_set &error) {
                if (!error.matches(PyExc_LookupError))
                    throw;
                return py::none();
            }
            return py::str(*encoding);
        },
        py::arg("data"), detectDoc);

    py::class_<PyConverter> converter(m, "Converter", converterDoc);
    converter
        .def(py::init([](const std::string &direction, py::kwargs options) {
                 return PyConverter(direction, py::reinterpret_steal<py::dict>(PyDict_Copy(options.ptr())));
             }),
             py::arg("direction"))
        .def("check", &PyConverter::check, py::arg("text"),
             "check(self, text)\n\nThe changes that converting text would make, as Change named tuples.")
        .def_property_readonly("direction", &PyConverter::direction, "'half' or 'full'.")
        .def("__repr__", &PyConverter::repr)
        .def(py::pickle(
            [](const PyConverter &converter) { return py::make_tuple(converter.direction(), converter.keywords()); },
            [](const py::tuple &state) {
                return PyConverter(state[0].cast<std::string>(), state[1].cast<py::dict>());
            }));
    addFastMethod(converter, callDef);
    addFastMethod(converter, convertDef);
    // After __call__ is set, which points the slot at the lookup.
    converterType = reinterpret_cast<PyTypeObject *>(converter.ptr());
    converterType->tp_call = callConverter;
}
