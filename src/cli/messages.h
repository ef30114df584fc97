#pragma once

#include "options.h"

#include <string>
#include <vector>

// The filter's messages in the user's language, through the C library's gettext and
// the catalogs installed beside the program (share/locale/<language>/LC_MESSAGES).
// Where there is no gettext (the Windows build) or no catalog for the language,
// every message stays in English. What other programs parse (the check lines, the
// JSON, option names) is never translated.

// Marks a message for the catalog where it is not translated at once (a table, a
// constant); translate() it where it is shown.
#define N_(message) message

namespace morvik::cli {

// Takes the locale from the environment and opens the catalog. translate() does it on
// first use as well; calling it first thing in main() also gives the C library's own
// messages (strerror) that language from the start. Safe to call more than once.
void setUpMessages();

// The message in the user's language, or `message` itself.
const char *translate(const char *message);

// The form of the message for `count` in the user's language; in English, `singular`
// for 1 and `plural` otherwise.
const char *translatePlural(const char *singular, const char *plural, unsigned long count);
// The same with its arguments filled in.
std::string translatePlural(const char *singular, const char *plural, unsigned long count,
                            const std::vector<std::string> &arguments);

// What goes between the items of a list in a message, in the user's language.
const char *listSeparator();

// Numbers go into a message as text (std::to_string), so that no locale changes how
// they are written.
using morvik::formatMessage;

// The message in the user's language, its arguments filled in.
std::string translate(const Message &message);

} // namespace morvik::cli
