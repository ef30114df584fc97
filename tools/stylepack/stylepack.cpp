// Packs a theme source (metadata lines and a .qss file) into a style file.
// Usage: morvik_stylepack --meta FILE --qss FILE --output FILE [--name NAME]
// --name stores another style name than the metadata's, for test resource sets.

#include "stylefile.h"

#include <QFile>
#include <QSaveFile>

#include <cstdio>
#include <cstring>

namespace {

int fail(const QString &message)
{
    // Returns the exit code, so main can report and leave in one statement.
    std::fprintf(stderr, "morvik_stylepack: %s\n", qPrintable(message));
    return 1;
}

bool readAll(const QString &path, QByteArray &data)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    data = file.readAll();
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QString metaPath, qssPath, outputPath, name;
    // Options come in pairs. A last argument without a partner is not looked at here: with argc 4
    // the loop reads arguments 1 and 2 and stops before 3.
    for (int i = 1; i + 1 < argc; i += 2) {
        const QString value = QString::fromLocal8Bit(argv[i + 1]);
        if (std::strcmp(argv[i], "--meta") == 0)
            metaPath = value;
        else if (std::strcmp(argv[i], "--qss") == 0)
            qssPath = value;
        else if (std::strcmp(argv[i], "--output") == 0)
            outputPath = value;
        else if (std::strcmp(argv[i], "--name") == 0)
            name = value;
        else
            return fail(QStringLiteral("unknown option %1").arg(QString::fromLocal8Bit(argv[i])));
    }
    // argc counts the program name, so complete pairs make it odd; an even count means an option
    // lacks its value.
    if (argc % 2 == 0 || metaPath.isEmpty() || qssPath.isEmpty() || outputPath.isEmpty())
        return fail(QStringLiteral("usage: morvik_stylepack --meta FILE --qss FILE --output FILE [--name NAME]"));

    QByteArray meta, qss;
    if (!readAll(metaPath, meta))
        return fail(QStringLiteral("cannot read %1").arg(metaPath));
    if (!readAll(qssPath, qss))
        return fail(QStringLiteral("cannot read %1").arg(qssPath));

    // The metadata file is the header itself; only a --name line is swapped in.
    QByteArray header;
    for (QByteArray line : meta.split('\n')) {
        // Trimming also removes the carriage return of CRLF files. Since empty lines are dropped,
        // the first empty line in the packed text is the one added after the header.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (!name.isEmpty() && line.startsWith("Name:"))
            line = "Name: " + name.toUtf8();
        header += line + '\n';
    }
    const QByteArray text = header + '\n' + qss;

    // Parsing the text before packing reports mistakes in the source under the metadata path, and
    // the parsed style sheet serves as the reference for the check below.
    const StyleFileResult parsed = ParseStyleText(text);
    if (!parsed.ok())
        return fail(QStringLiteral("%1: %2").arg(metaPath, parsed.error));
    const QByteArray packed = WriteStyleFile(text);
    if (packed.isEmpty())
        return fail(QStringLiteral("packing failed"));
    const StyleFileResult check = ReadStyleFile(packed);
    if (!check.ok() || check.style.styleSheet != parsed.style.styleSheet)
        return fail(QStringLiteral("the packed file does not read back: %1").arg(check.error));

    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // write leaves an existing output file as it was.
    QSaveFile out(outputPath);
    if (!out.open(QIODevice::WriteOnly) || out.write(packed) != packed.size() || !out.commit())
        return fail(QStringLiteral("cannot write %1").arg(outputPath));
    return 0;
}
