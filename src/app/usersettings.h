#pragma once

#include "options.h"

#include <QString>

#include <optional>

// What the window's buttons convert, from the user's own settings file,
// $XDG_CONFIG_HOME/morvik/morvik.toml (~/.config/morvik/morvik.toml): the classes
// and the other conversion keys of a .morvik.toml (add = ["kana"], keep, period,
// protect, unicode). Without one, the buttons convert exactly as they always have.

// The settings file's path, whether or not it exists.
QString UserSettingsPath();

// text converted towards direction as the user's settings say; nothing when there is
// no settings file. Read at each call, so that an edit counts at the next press.
// Throws std::runtime_error with "FILE:LINE:COL: message" for a wrong one.
std::optional<QString> ConvertWithUserSettings(morvik::Direction direction, const QString &text);
