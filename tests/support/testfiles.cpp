/*
 * Converts test text to UTF-8 and moves whole files between memory and disk with their bytes
 * unchanged.
 */
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace morvik::test {

QByteArray utf8(const char16_t *text)
{
    // Without a length, fromUtf16 reads up to the terminating zero, so text must have one.
    return QString::fromUtf16(text).toUtf8();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(cannot be read)");
}

} // namespace morvik::test
