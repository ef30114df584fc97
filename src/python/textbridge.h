#pragma once

#include "convert.h"

#include <pybind11/pybind11.h>

#include <string_view>
#include <vector>

// Python's texts in and out of the library: a str is read in its own storage (one, two
// or four bytes a character) and the result built the same way; bytes hold UTF-8. Long
// texts are converted with the GIL released, so other threads go on meanwhile.
namespace morvik::python {

namespace py = pybind11;

// A str for a str, bytes for bytes; TypeError for anything else.
py::object convertText(const Converter &converter, py::handle text);

// What convertText would change, in order.
std::vector<Change> changesIn(const Converter &converter, py::handle text);

// A str of UTF-16 text, its surrogate pairs as one character each.
py::str strFromUtf16(std::u16string_view units);

} // namespace morvik::python
