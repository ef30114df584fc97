#pragma once

#include "convert.h"

#include <string>

namespace morvik::cli {

// Why an input could not be read or written, in the user's language: where its text
// did not fit its encoding, or else the system's error.
std::string failureMessage(const TextStream &text, int error);

// Why an input that had to be text is not.
std::string notTextReason(const TextStream &text);

} // namespace morvik::cli
