#pragma once

#include "convert.h"

#include <string>

namespace morvik::cli {

// Why an input could not be read or written, in the user's language: where its text
// did not fit its encoding, or else the system's error.
std::string failureMessage(const TextStream &text, int error);

// Why a file could not be replaced (-i, -o), in the user's language.
std::string replaceFailureMessage(int error);

// Whether an input ended because it is not valid text in its encoding (text was
// required), rather than because a character could not be written or its encoding
// was not recognised though it looks like text.
bool endedNotText(const TextStream &text, const StreamResult &result);

// That such an input is left as it was, and why.
std::string notTextMessage(const TextStream &text, const std::string &name);

} // namespace morvik::cli
