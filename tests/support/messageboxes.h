#pragma once

#include <QStringList>

// For test programs that must get past a modal message box: describes every visible
// box not yet seen as "title | text | icon | buttons" (line breaks as spaces) and
// presses its first button, as a user would.
QStringList closeMessageBoxes();
