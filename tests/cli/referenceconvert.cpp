// morvik-reference-convert --to-full|--to-half FILE: the whole file, decoded from
// UTF-8, through ToFullWidth or ToHalfWidth and encoded back, on standard output.
// The filter's benchmark compares morvik-convert's output with this.

#include "widthconversion.h"

#include <QFile>
#include <QStringDecoder>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    const bool toFull = argc == 3 && std::strcmp(argv[1], "--to-full") == 0;
    if (argc != 3 || (!toFull && std::strcmp(argv[1], "--to-half") != 0)) {
        std::fprintf(stderr, "usage: morvik-reference-convert --to-full|--to-half FILE\n");
        return 2;
    }
    QFile file(QFile::decodeName(argv[2]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot open %s: %s\n", argv[2], qPrintable(file.errorString()));
        return 1;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(file.readAll());
    if (decoder.hasError()) {
        std::fprintf(stderr, "%s is not valid UTF-8\n", argv[2]);
        return 1;
    }
    QString result;
    if (toFull)
        ToFullWidth(text, result);
    else
        ToHalfWidth(text, result);
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly) || out.write(result.toUtf8()) < 0 || !out.flush()) {
        std::fprintf(stderr, "cannot write the result\n");
        return 1;
    }
    return 0;
}
