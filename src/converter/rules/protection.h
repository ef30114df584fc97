#pragma once

#include "options.h"

#include <optional>
#include <string>

// What --protect names: the kinds of text that keep their form (morvik::Protection).
namespace morvik::converter {

using morvik::ProtectNumbers;
using morvik::Protection;
using morvik::ProtectUrls;

// Parses a comma-separated list of "numbers" and "urls"; on an unknown or empty name
// returns nothing and sets unknown to it.
std::optional<unsigned> parseProtection(const std::string &list, std::string &unknown);

} // namespace morvik::converter
