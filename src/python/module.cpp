// The Python module: names, signatures and docstrings over the library's Converter.
// Options are parsed and texts converted by the library; this file only binds.

#include "convert.h"
#include "keywordoptions.h"
#include "morvikversion.h"
#include "settingsbridge.h"
#include "textbridge.h"

#include <pybind11/pybind11.h>

#include <memory>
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
using morvik::python::cachedConverter;
using morvik::python::optionStrings;
using morvik::python::Signature;

namespace {

// collections.namedtuple("Change", ...), made once at import and kept for the
// interpreter's life.
PyObject *changeType = nullptr;

// A str or an os.PathLike, as open() takes it.
std::string pathOf(const py::object &path)
{
    return py::module_::import("os").attr("fspath")(path).cast<std::string>();
}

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
    PyConverter(Direction direction, py::dict keywords)
        : m_direction(direction)
        , m_keywords(std::move(keywords))
        , m_converter(optionsFrom(m_direction, optionStrings(converterSignature, m_keywords)))
    {
    }

    static constexpr Signature converterSignature{"Converter", true, {"direction", nullptr}};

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

PyTypeObject *converterType = nullptr;
const py::detail::type_info *converterInfo = nullptr;

// Where self keeps its converter, for a Converter or a subclass of it; TypeError for
// anything else.
py::detail::value_and_holder holderOf(PyObject *self)
{
    if (!converterType || !PyObject_TypeCheck(self, converterType))
        throw py::type_error("expected a morvik.Converter, not "
                             + std::string(py::str(py::type::handle_of(self).attr("__name__"))));
    return reinterpret_cast<py::detail::instance *>(self)->get_value_and_holder(converterInfo, true);
}

// The converter behind self. pybind11's own lookup hashes the C++ type's name on every
// call, which costs as much as converting a short text; a Converter keeps the value
// behind its first slot. One made by Converter.__new__ alone has none to call.
const PyConverter &converterOf(PyObject *self)
{
    auto *instance = reinterpret_cast<py::detail::instance *>(self);
    if (Py_TYPE(self) == converterType && instance->simple_layout && instance->simple_holder_constructed)
        return *static_cast<const PyConverter *>(instance->simple_value_holder[0]);
    py::detail::value_and_holder holder = holderOf(self);
    if (!holder.holder_constructed())
        throw py::type_error("this Converter was not set up (made by __new__ alone): make one with "
                             "morvik.Converter(direction, **options)");
    return *static_cast<const PyConverter *>(holder.value_ptr());
}

// Gives self, made by __new__ alone, its converter.
void setUp(PyObject *self, PyConverter converter)
{
    py::detail::value_and_holder holder = holderOf(self);
    if (holder.holder_constructed())
        throw py::type_error("this Converter is set up already; make a new one with "
                             "morvik.Converter(direction, **options)");
    holder.value_ptr() = new PyConverter(std::move(converter));
    holder.type->init_instance(holder.inst, nullptr);
}

// A call's positional arguments, by position or by name, and its other keywords.
struct Arguments {
    PyObject *positional[2] = {nullptr, nullptr};
    py::object options; // a dict, or None when no other keyword was given
};

Arguments argumentsOf(const Signature &signature, PyObject *const *args, Py_ssize_t count, PyObject *names)
{
    const std::size_t takes = signature.positional[1] ? 2 : 1;
    if (std::size_t(count) > takes)
        tooManyPositional(signature, std::size_t(count));
    Arguments arguments;
    for (Py_ssize_t i = 0; i < count; ++i)
        arguments.positional[i] = args[i];
    const Py_ssize_t named = names ? PyTuple_GET_SIZE(names) : 0;
    for (Py_ssize_t i = 0; i < named; ++i) {
        PyObject *name = PyTuple_GET_ITEM(names, i);
        PyObject *value = args[count + i];
        bool isPositional = false;
        for (std::size_t k = 0; k < takes; ++k) {
            if (PyUnicode_CompareWithASCIIString(name, signature.positional[k]) != 0)
                continue;
            if (arguments.positional[k])
                throw py::type_error(std::string(signature.name) + "() got multiple values for argument '"
                                     + signature.positional[k] + "'");
            arguments.positional[k] = value;
            isPositional = true;
        }
        if (isPositional)
            continue;
        if (arguments.options.is_none() || !arguments.options)
            arguments.options = py::dict();
        arguments.options[name] = value;
    }
    for (std::size_t k = 0; k < takes; ++k) {
        if (!arguments.positional[k])
            missingPositional(signature, signature.positional[k]);
    }
    return arguments;
}

// A call from Python into C++: exceptions become Python's.
template <typename Body>
PyObject *guarded(Body &&body) noexcept
{
    try {
        return body();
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

// A converter's own calls, one short text each in a list comprehension or Series.map,
// skip pybind11's general dispatch: a vectorcall method with one positional argument.
PyObject *convertFast(PyObject *self, PyObject *const *args, Py_ssize_t count, PyObject *names) noexcept
{
    if (count != 1 || (names && PyTuple_GET_SIZE(names) > 0)) {
        PyErr_SetString(PyExc_TypeError, "a Converter takes one positional argument, the text");
        return nullptr;
    }
    return guarded([&] { return converterOf(self).convert(args[0]).release().ptr(); });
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

PyObject *initConverter(PyObject *self, PyObject *const *args, Py_ssize_t count, PyObject *names) noexcept
{
    return guarded([&] {
        const Arguments arguments = argumentsOf(PyConverter::converterSignature, args, count, names);
        const py::dict keywords = arguments.options.is_none() || !arguments.options
                                      ? py::dict()
                                      : py::reinterpret_borrow<py::dict>(arguments.options);
        setUp(self, PyConverter(directionNamed(arguments.positional[0]), keywords));
        return py::none().release().ptr();
    });
}

const char *stateError = "Converter.__setstate__() takes (direction, options) or (direction, options, "
                         "attributes): a str and dicts";

PyObject *setState(PyObject *self, PyObject *state) noexcept
{
    return guarded([&] {
        const py::handle given(state);
        if (!py::isinstance<py::tuple>(given))
            throw py::type_error(stateError);
        const py::tuple fields = py::reinterpret_borrow<py::tuple>(given);
        if ((fields.size() != 2 && fields.size() != 3) || !py::isinstance<py::dict>(fields[1])
            || (fields.size() == 3 && !fields[2].is_none() && !py::isinstance<py::dict>(fields[2])))
            throw py::type_error(stateError);
        const py::dict keywords = py::reinterpret_steal<py::dict>(PyDict_Copy(fields[1].ptr()));
        PyConverter converter(directionNamed(fields[0]), keywords);
        // A subclass's own attributes, checked before anything changes.
        py::object attributes = fields.size() == 3 ? py::object(fields[2]) : py::object(py::none());
        if (!attributes.is_none() && !py::hasattr(py::handle(self), "__dict__"))
            throw py::type_error(stateError);
        setUp(self, std::move(converter));
        if (!attributes.is_none())
            py::handle(self).attr("__dict__").attr("update")(attributes);
        return py::none().release().ptr();
    });
}

// (direction, options), and a subclass's attributes when it has any.
py::tuple stateOf(PyObject *self)
{
    const PyConverter &converter = converterOf(self);
    py::dict keywords = py::reinterpret_steal<py::dict>(PyDict_Copy(converter.keywords().ptr()));
    if (py::hasattr(py::handle(self), "__dict__")) {
        py::object attributes = py::handle(self).attr("__dict__");
        if (py::len(attributes) > 0)
            return py::make_tuple(converter.direction(), keywords, attributes);
    }
    return py::make_tuple(converter.direction(), keywords);
}

PyObject *getState(PyObject *self, PyObject *) noexcept
{
    return guarded([&] { return stateOf(self).release().ptr(); });
}

// Every protocol, 0 and 1 included: made again by __new__ and __setstate__.
PyObject *reduceConverter(PyObject *self, PyObject *const *, Py_ssize_t, PyObject *) noexcept
{
    return guarded([&] {
        py::tuple state = stateOf(self);
        py::object newObject = py::module_::import("copyreg").attr("__newobj__");
        return py::make_tuple(newObject, py::make_tuple(py::type::handle_of(self)), state).release().ptr();
    });
}

PyObject *checkMethod(PyObject *self, PyObject *const *args, Py_ssize_t count, PyObject *names) noexcept
{
    return guarded([&] {
        static constexpr Signature signature{"Converter.check", true, {"text", nullptr}};
        const Arguments arguments = argumentsOf(signature, args, count, names);
        if (!arguments.options.is_none() && arguments.options)
            throw py::type_error("Converter.check() got an unexpected keyword argument '"
                                 + std::string(py::str(py::reinterpret_borrow<py::dict>(arguments.options).begin()->first))
                                 + "'; it takes only the text");
        return converterOf(self).check(arguments.positional[0]).release().ptr();
    });
}

// One-off calls with keywords find their converter by the keywords as given, before
// any of them is parsed: parsing them costs ten times a short conversion.
py::dict &givenOptions()
{
    static py::dict *cache = new py::dict(); // kept for the interpreter's life
    return *cache;
}

// (direction, names, values), a list as a tuple; None when a value cannot be a key.
py::object keyOf(Direction direction, PyObject *const *values, PyObject *names)
{
    const Py_ssize_t count = PyTuple_GET_SIZE(names);
    py::tuple key(2 + count);
    key[0] = py::int_(int(direction));
    key[1] = py::reinterpret_borrow<py::object>(names);
    for (Py_ssize_t i = 0; i < count; ++i) {
        py::handle value(values[i]);
        if (PyList_CheckExact(value.ptr()))
            key[2 + i] = py::reinterpret_steal<py::object>(PyList_AsTuple(value.ptr()));
        else if (PyUnicode_CheckExact(value.ptr()) || PyBool_Check(value.ptr()) || value.is_none()
                 || PyTuple_CheckExact(value.ptr()))
            key[2 + i] = value;
        else
            return py::none();
    }
    if (PyObject_Hash(key.ptr()) == -1) {
        PyErr_Clear(); // a tuple holding a list
        return py::none();
    }
    return key;
}

const morvik::Converter *capsuleConverter(PyObject *capsule)
{
    return static_cast<std::shared_ptr<const morvik::Converter> *>(PyCapsule_GetPointer(capsule, nullptr))->get();
}

void rememberGiven(const py::object &key, const std::shared_ptr<const morvik::Converter> &converter)
{
    constexpr Py_ssize_t mostKept = 64;
    if (PyDict_GET_SIZE(givenOptions().ptr()) >= mostKept)
        PyDict_Clear(givenOptions().ptr());
    py::capsule held(new std::shared_ptr<const morvik::Converter>(converter), [](void *pointer) {
        delete static_cast<std::shared_ptr<const morvik::Converter> *>(pointer);
    });
    givenOptions()[key] = held;
}

template <Direction direction>
PyObject *convertOnce(PyObject *, PyObject *const *args, Py_ssize_t count, PyObject *names) noexcept
{
    static constexpr Signature signature = direction == Direction::ToHalf ? Signature{"to_half", false, {"text", nullptr}}
                                           : direction == Direction::Fold ? Signature{"fold", false, {"text", nullptr}}
                                                                          : Signature{"to_full", true, {"text", nullptr}};
    return guarded([&] {
        // The common call, text alone, needs no look-up.
        if (count == 1 && !names) {
            static const std::shared_ptr<const morvik::Converter> plain = cachedConverter(direction, {});
            return convertText(*plain, args[0]).release().ptr();
        }
        // Keywords seen before, with the text by position: nothing to parse.
        const py::object key = count == 1 ? keyOf(direction, args + count, names) : py::none();
        if (!key.is_none()) {
            if (PyObject *found = PyDict_GetItemWithError(givenOptions().ptr(), key.ptr()))
                return convertText(*capsuleConverter(found), args[0]).release().ptr();
            if (PyErr_Occurred())
                throw py::error_already_set();
        }
        const Arguments arguments = argumentsOf(signature, args, count, names);
        const auto converter = cachedConverter(direction, optionStrings(signature, arguments.options));
        if (!key.is_none())
            rememberGiven(key, converter);
        return convertText(*converter, arguments.positional[0]).release().ptr();
    });
}

PyObject *checkOnce(PyObject *, PyObject *const *args, Py_ssize_t count, PyObject *names) noexcept
{
    static constexpr Signature signature{"check", true, {"text", "direction"}};
    return guarded([&] {
        const Arguments arguments = argumentsOf(signature, args, count, names);
        const auto converter =
            cachedConverter(directionNamed(arguments.positional[1]), optionStrings(signature, arguments.options));
        return changeTuples(changesIn(*converter, arguments.positional[0])).release().ptr();
    });
}

template <typename Function>
PyCFunction fastcall(Function function)
{
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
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

Before matching, deduplicating or indexing, fold: each character to the width
Unicode prefers for it, letters and digits narrow and katakana wide, in one pass:

    >>> morvik.fold("ＡＢＣ１２３ｶﾞｲﾄﾞ")
    'ABC123ガイド'

A text is a str (the result is a str; lone surrogates pass through unchanged) or
bytes holding UTF-8 (the result is bytes; bytes that are not valid UTF-8 pass through
unchanged). Long texts are converted without holding the GIL, so threads convert in
parallel.

Classes: letters, digits, punct and space (the default four), and kana (half-width
katakana and their full-width forms), symbols (the width pairs of other symbols) and
hangul (half-width hangul).

Options, all keyword-only:
  only     classes to convert: a list of names or a comma-separated str
           ('letters, digits'); the default four when not given
  exclude  classes not to convert (the command line's --except)
  add      classes added to the default four (kana, symbols, hangul)
  keep     a str of characters that never convert, in either width
  period   'ideographic' (U+3002, the default) or 'fullwidth' (U+FF0E): what '.'
           becomes towards full width (to_full only)
  protect  'numbers' (a separator between digits takes its digits' width) and/or
           'urls' (URLs and e-mail addresses stay as they are)
  unicode  True for exactly the width pairs of Unicode's character database
           (a fold follows them already: every class, and unicode changes nothing)
  syntax   'text' (the default) or 'markdown': only the text of a Markdown
           document converts, never its code, HTML, link destinations, front matter
           or syntax, and never so that its structure changes ('auto', knowing no
           file name, is 'text')
A value the options do not take raises ValueError naming the keyword; an unknown
keyword or a value of the wrong type raises TypeError. Ctrl-C stops a long conversion
(KeyboardInterrupt).

Classes: Converter (a conversion prepared once), Change (one change that check()
reports). import morvik.pandas adds the .morvik accessor to pandas and dask Series:
s.morvik.to_half(**options), s.morvik.to_full(**options),
s.morvik.fold(**options).)doc";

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

const char *foldDoc = R"doc(fold(text, *, only=None, exclude=None, keep='', protect=())

Returns text with each character in the width Unicode prefers for it, for matching,
deduplicating and indexing: full-width letters, digits, signs and the ideographic
space become ASCII (and ￥ ¥, ￦ ₩...), half-width katakana, Hangul and signs become
full width, and a half-width katakana with its voiced mark one katakana; '.' and 。
stay, and so does every character without a width pair. Every class converts unless
only or exclude says otherwise. A str for a str, bytes for UTF-8 bytes.

    >>> morvik.fold("ＡＢＣ１２３ｶﾞｲﾄﾞ")
    'ABC123ガイド'
    >>> morvik.Converter("fold", keep="ｶ")("ｶﾞｷﾞ")
    'ｶﾞギ')doc";

const char *checkDoc = R"doc(check(text, direction, **options)

The changes that converting text would make, in order, as Change named tuples
(line, column, from_, to): line and column count from 1, the column in characters;
from_ and to are str. direction is 'half', 'full' or 'fold'; options as for
Converter.

    >>> morvik.check("f（x）", "half")
    [Change(line=1, column=2, from_='（', to='('), Change(line=1, column=4, from_='）', to=')')])doc";

const char *converterDoc = R"doc(Converter(direction, **options)

A conversion prepared once for many texts: direction is 'half', 'full' or 'fold',
options as for to_half, to_full and fold. Call it (or its convert method) on a str or bytes. Its calls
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

const char *fromSettingsDoc = R"doc(Converter.from_settings(path, direction=None)

The converter that the project's settings give the file at path: the nearest
.morvik.toml (or pyproject.toml with a [tool.morvik] table) from its folder upward to
the root of its git repository, with the [[overrides]] that match it, as
morvik-convert takes them. direction ('half', 'full' or 'fold') goes over the settings'; one
of them must give it. A wrong settings file raises ValueError with its
"FILE:LINE:COL: message".

    >>> half = morvik.Converter.from_settings("docs/guide.md")
    >>> half
    morvik.Converter('half', only=['letters', 'punct']))doc";

const char *settingsDoc = R"doc(settings(path)

The settings that apply to the file (or folder) at path, as a dict of the settings
file's keys ('direction', 'only', 'except', 'add', 'keep', 'period', 'protect',
'unicode', 'columns', 'encoding', 'output-encoding', 'include', 'exclude'), its
[[overrides]] for path applied: lists as lists of str, unicode as a bool. {} when no
settings file applies. A wrong settings file raises ValueError with its
"FILE:LINE:COL: message".

    >>> morvik.settings("src/main.c")
    {'direction': 'half', 'only': ['punct', 'space']})doc";

const char *changeDoc = R"doc(One character, or sequence of characters, that a conversion changes:
line and column (from 1, the column in characters), from_ and to.)doc";


PyMethodDef callDef = {"__call__", fastcall(convertFast), METH_FASTCALL | METH_KEYWORDS,
                       "__call__(self, text, /)\n\nConverts text: a str for a str, bytes for UTF-8 bytes."};
PyMethodDef convertDef = {"convert", fastcall(convertFast), METH_FASTCALL | METH_KEYWORDS,
                          "convert(self, text, /)\n\nConverts text: a str for a str, bytes for UTF-8 bytes."};
PyMethodDef initDef = {"__init__", fastcall(initConverter), METH_FASTCALL | METH_KEYWORDS,
                       "__init__(self, direction, **options)\n\nSets the converter up; see Converter."};
PyMethodDef checkDef = {"check", fastcall(checkMethod), METH_FASTCALL | METH_KEYWORDS,
                        "check(self, text)\n\nThe changes that converting text would make, as Change named tuples."};
PyMethodDef getStateDef = {"__getstate__", getState, METH_NOARGS,
                           "__getstate__(self)\n\n(direction, options): what the converter was made from."};
PyMethodDef setStateDef = {"__setstate__", setState, METH_O,
                           "__setstate__(self, state)\n\nSets up a converter made by __new__ from (direction, options)."};
PyMethodDef reduceDef = {"__reduce_ex__", fastcall(reduceConverter), METH_FASTCALL | METH_KEYWORDS,
                         "__reduce_ex__(self, protocol)\n\nFor pickle and copy, in every protocol."};
// object's own __reduce__ would make an instance of pybind11's base type, which aborts.
PyMethodDef reduceOldDef = {"__reduce__", fastcall(reduceConverter), METH_FASTCALL | METH_KEYWORDS,
                            "__reduce__(self)\n\nFor pickle and copy."};

void addMethod(py::class_<PyConverter> &type, PyMethodDef &method)
{
    PyObject *descriptor = PyDescr_NewMethod(reinterpret_cast<PyTypeObject *>(type.ptr()), &method);
    if (!descriptor)
        throw py::error_already_set();
    py::setattr(type, method.ml_name, py::reinterpret_steal<py::object>(descriptor));
}

PyMethodDef toHalfDef = {"to_half", fastcall(convertOnce<Direction::ToHalf>), METH_FASTCALL | METH_KEYWORDS, toHalfDoc};
PyMethodDef toFullDef = {"to_full", fastcall(convertOnce<Direction::ToFull>), METH_FASTCALL | METH_KEYWORDS, toFullDoc};
PyMethodDef foldDef = {"fold", fastcall(convertOnce<Direction::Fold>), METH_FASTCALL | METH_KEYWORDS, foldDoc};
PyMethodDef checkOnceDef = {"check", fastcall(checkOnce), METH_FASTCALL | METH_KEYWORDS, checkDoc};

void addFunction(py::module_ &m, PyMethodDef &function)
{
    py::object name = py::str("morvik");
    PyObject *object = PyCFunction_NewEx(&function, nullptr, name.ptr());
    if (!object)
        throw py::error_already_set();
    m.attr(function.ml_name) = py::reinterpret_steal<py::object>(object);
}

} // namespace

PYBIND11_MODULE(_morvik, m)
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

    addFunction(m, toHalfDef);
    addFunction(m, toFullDef);
    addFunction(m, checkOnceDef);
    addFunction(m, foldDef);

    m.def(
        "settings", [](py::object path) { return morvik::python::settingsFor(pathOf(path)); }, py::arg("path"),
        settingsDoc);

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
    converter.attr("__module__") = "morvik";
    converter.def_property_readonly("direction",
                                    [](py::handle self) { return converterOf(self.ptr()).direction(); },
                                    "'half', 'full' or 'fold'.");
    converter.def("__repr__", [](py::handle self) { return converterOf(self.ptr()).repr(); });
    for (PyMethodDef *method : {&initDef, &callDef, &convertDef, &checkDef, &getStateDef, &setStateDef, &reduceDef, &reduceOldDef})
        addMethod(converter, *method);
    converterInfo = py::detail::get_type_info(typeid(PyConverter));
    // A converter as the settings that apply to a file give it, made as Converter(...) is.
    converter.def_static(
        "from_settings",
        [converter](py::object path, py::object direction) {
            auto [name, keywords] = morvik::python::converterSettings(pathOf(path), direction);
            return converter(name, **keywords);
        },
        py::arg("path"), py::arg("direction") = py::none(), fromSettingsDoc);
    // After __call__ is set, which points the slot at the lookup.
    converterType = reinterpret_cast<PyTypeObject *>(converter.ptr());
    converterType->tp_call = callConverter;
    m.attr("detect").attr("__module__") = "morvik";
}
