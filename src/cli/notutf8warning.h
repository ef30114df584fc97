#pragma once

#include "convert.h"

#include <optional>
#include <string>

namespace morvik::cli {

// After an input was read: the warning when it did not look like UTF-8, naming the
// encoding the detector recognised in it, if any.
std::optional<std::string> notUtf8Warning(const TextStream &text, const std::string &name);

} // namespace morvik::cli
