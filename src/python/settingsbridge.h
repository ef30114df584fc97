#pragma once

#include "convert.h"

#include <pybind11/pybind11.h>

#include <string>
#include <utility>

// The project's settings in Python: the keys that apply to a path as a dict, and the
// converter they make. A wrong settings file raises ValueError with the command line's
// "FILE:LINE:COL: message".
namespace morvik::python {

namespace py = pybind11;

// {"direction": "half", "only": ["punct"], "unicode": True, ...}: every key of the
// settings file that applies to path, its overrides applied; {} when none applies.
py::dict settingsFor(const std::string &path);

// The direction ("half" or "full": the one given, else the settings') and the
// Converter keywords that the settings for path make.
std::pair<std::string, py::dict> converterSettings(const std::string &path, const py::object &direction);

} // namespace morvik::python
