#pragma once

#include "convert.h"

#include <pybind11/pybind11.h>

#include <string>

// Python's keyword arguments for the conversion options, passed to the library's
// parser under the command line's option names so that a bad value raises ValueError
// with the same sentence that morvik-convert prints.
namespace morvik::python {

namespace py = pybind11;

// "half" or "full"; ValueError for anything else.
Direction directionNamed(const std::string &name);
const char *directionName(Direction direction) noexcept;

// Options from keywords such as {"only": ["letters"], "keep": "()"}. A value of None
// is no option. TypeError for an unknown keyword or a value of the wrong type,
// ValueError (OptionError) for a value the parser does not take.
Options optionsFrom(Direction direction, const py::dict &keywords);

} // namespace morvik::python
