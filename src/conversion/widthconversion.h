#pragma once

#include <QString>

// Half-width (ASCII) to full-width forms: U+0021..U+007E to U+FF01..U+FF5E, space to
// U+3000 and full stop to U+3002. Controls, DEL and everything else stay as they are.
void ToFullWidth(QString text, QString &result);

// Full-width forms to half-width: U+FF01..U+FF5E to U+0021..U+007E, U+3000 to space
// and U+3002 to full stop. Everything else stays as it is.
void ToHalfWidth(QString text, QString &result);

// Both: the result has the input's length, and the caller's text is never modified. A
// text that nothing changes comes back sharing the input's storage, with no allocation.
// A changed text is copied once, at its first change, unless the call holds the only
// reference to it (a temporary or a moved-from string), which is then converted in
// place. If the copy throws std::bad_alloc, result keeps its old value. result may be
// the variable that was passed as text.
