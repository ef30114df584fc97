#pragma once

#include <QByteArray>
#include <QString>

// Files and texts for the tests that run the built programs.
namespace morvik::test {

QByteArray utf8(const char16_t *text);

// Writes bytes to path, making its folder first; the test stops when that fails.
void writeFile(const QString &path, const QByteArray &bytes);

// What path holds, or "(cannot be read)", which a comparison then shows.
QByteArray readFile(const QString &path);

} // namespace morvik::test
