/*
 * Splits the input into the longest runs of well-formed sequences, passes each run through QString
 * and the routine, and copies the single byte that ended it.
 */
#include "utf8reference.h"

namespace {

// Length of the well-formed UTF-8 sequence at bytes[i], or 0 when there is none,
// written plainly from Unicode's table of well-formed byte sequences.
int wellFormedLength(const QByteArray &bytes, qsizetype i)
{
    // Past the end this gives -1, which fits no range below, so a sequence cut off by the end of
    // the input has length 0.
    const auto at = [&](qsizetype k) { return k < bytes.size() ? int(uchar(bytes[k])) : -1; };
    const auto in = [&](qsizetype k, int low, int high) { return at(k) >= low && at(k) <= high; };
    const int b = at(i);
    if (b < 0x80)
        return 1;
    if (b >= 0xC2 && b <= 0xDF)
        return in(i + 1, 0x80, 0xBF) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        // E0 needs a second byte from A0 to shut out overlong forms, and ED stops at 9F to shut
        // out surrogates: ED A0 80 gives 0.
        const bool second = in(i + 1, b == 0xE0 ? 0xA0 : 0x80, b == 0xED ? 0x9F : 0xBF);
        return second && in(i + 2, 0x80, 0xBF) ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        const bool second = in(i + 1, b == 0xF0 ? 0x90 : 0x80, b == 0xF4 ? 0x8F : 0xBF);
        return second && in(i + 2, 0x80, 0xBF) && in(i + 3, 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

} // namespace

QByteArray convertWellFormedStretches(const QByteArray &bytes, void (*routine)(QString, QString &))
{
    QByteArray out;
    qsizetype i = 0;
    while (i < bytes.size()) {
        qsizetype end = i;
        while (end < bytes.size()) {
            const int length = wellFormedLength(bytes, end);
            if (length == 0)
                break;
            end += length;
        }
        QString converted;
        routine(QString::fromUtf8(bytes.mid(i, end - i)), converted);
        out += converted.toUtf8();
        // Stepping over the offending byte guarantees progress: 41 FF 42 converts "A", copies FF,
        // then converts "B".
        if (end < bytes.size())
            out += bytes[end++];
        i = end;
    }
    return out;
}
