#pragma once

#include "settings.h"

#include <optional>
#include <string>

// What each key of a settings file takes, and the check of its value.
namespace morvik::settings {

// The kind of value a key takes; nothing for a key that settings do not have.
std::optional<Kind> kindOf(const std::string &key);

// Throws SettingsError, at the value's place in file, when a key's value is one the
// command line would refuse for its option.
void checkValue(const Setting &setting, const std::string &file);

} // namespace morvik::settings
