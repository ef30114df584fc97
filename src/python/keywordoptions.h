#pragma once

#include "convert.h"

#include <pybind11/pybind11.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

// Python's keyword arguments for the conversion options, passed to the library's
// parser under the command line's option names, so that Python and morvik-convert
// take the same values; its errors are reworded with the Python keywords.
namespace morvik::python {

namespace py = pybind11;

// "half" or "full"; ValueError for anything else, TypeError for what is no str.
Direction directionNamed(py::handle name);
const char *directionName(Direction direction) noexcept;

// The keywords a call takes: the options, plus period towards full width.
struct Signature {
    const char *name;        // "to_half", "Converter"...
    bool takesPeriod = true; // to_half takes no period
    const char *positional[2] = {"text", nullptr};
};

// What keywords such as {"only": ["letters"], "keep": "()"} give the parser, as
// (command-line option, value) in the parser's order; None is no option. TypeError
// for an unknown keyword (naming those the call takes) or a value of the wrong type.
using OptionStrings = std::vector<std::pair<const char *, std::string>>;
OptionStrings optionStrings(const Signature &signature, py::handle keywords);

// Options from them; ValueError, in Python's words, for a value the parser does not take.
Options optionsFrom(Direction direction, const OptionStrings &strings);

// A converter prepared for these options, made once and kept for later calls with the
// same ones (a few dozen sets at most).
std::shared_ptr<const Converter> cachedConverter(Direction direction, const OptionStrings &strings);

// TypeError as Python words it for a call that takes no more positional arguments.
[[noreturn]] void tooManyPositional(const Signature &signature, std::size_t given);
[[noreturn]] void missingPositional(const Signature &signature, const char *name);

} // namespace morvik::python
