// The real application object and main window in a process of their own, for the
// tests that need one: an address-space limit, or a peak RSS that is the window's.
//   --out-of-memory UNITS   fills Memo1 with UNITS code units, leaves only a little
//                           address space free, converts, reports the error box, then
//                           gives the space back and converts again
//   --large UNITS           converts a text of UNITS code units with both buttons and
//                           reports the peak RSS
// Each finding is one "key: value" line on stdout; the exit code is 0 when every
// check passed, 1 when one failed.

#include "Unit1.h"
#include "memorypolicy.h"
#include "messageboxes.h"
#include "tapplication.h"
#include "tmemo.h"
#include "widthconversion.h"

#include <QAbstractButton>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstring>

#include <sys/resource.h>

namespace {

bool allPassed = true;

void report(const QString &key, const QString &value)
{
    std::printf("%s: %s\n", qPrintable(key), qPrintable(value));
    std::fflush(stdout);
}

void verify(const char *what, bool ok)
{
    report(QString::fromLatin1(what), ok ? QStringLiteral("yes") : QStringLiteral("no"));
    allPassed = allPassed && ok;
}

// Lines of full-width and half-width letters, digits, spaces, full stops and CJK,
// each ending in CR LF, so that both buttons change much of the text.
QString sampleText(qsizetype units)
{
    const QString line = QStringLiteral(u"Ｍｏｒｖｉｋ　ｃｏｎｖｅｒｔｓ　ｔｅｘｔ。 Half-width text, "
                                        u"1234567890.　全角と半角の変換、ｘ／ｙ＝ｚ？ ~!\r\n");
    QString text = line.repeated(units / line.size() + 1);
    text.truncate(units);
    if (text.endsWith(u'\r'))
        text.back() = u'x'; // a CR cut from its LF would read back as a line break
    return text;
}

QByteArray hashOf(const QString &text)
{
    return QCryptographicHash::hash(QByteArrayView(reinterpret_cast<const char *>(text.constData()), text.size() * 2),
                                    QCryptographicHash::Sha256);
}

// A field of /proc/self/status, in kB.
qint64 statusKilobytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').front().toLongLong();
    }
    return -1;
}

void reportMessageBoxes()
{
    for (const QString &box : closeMessageBoxes())
        report(QStringLiteral("box"), box);
}

struct Window {
    TMemo *memo1;
    TMemo *memo2;
    QPushButton *button1;
    QPushButton *button2;
};

Window findControls()
{
    Window w{Form1->findChild<TMemo *>(QStringLiteral("Memo1")), Form1->findChild<TMemo *>(QStringLiteral("Memo2")),
             Form1->findChild<QPushButton *>(QStringLiteral("Button1")),
             Form1->findChild<QPushButton *>(QStringLiteral("Button2"))};
    if (!w.memo1 || !w.memo2 || !w.button1 || !w.button2)
        qFatal("the window lacks a control");
    return w;
}

void outOfMemory(qsizetype units)
{
    const Window w = findControls();
    const QString oldOutput = QStringLiteral("left over\r\nfrom before");
    QByteArray inputHash;
    {
        const QString text = sampleText(units);
        inputHash = hashOf(text);
        w.memo1->setText(text);
    }
    w.memo2->setText(oldOutput);

    // Room for the box and the handlers' small allocations, but not for a copy of
    // the text, which the conversion cannot do without.
    rlimit before{};
    getrlimit(RLIMIT_AS, &before);
    const qint64 headroom = qint64(units) * 2 / 4;
    const qint64 used = statusKilobytes("VmSize") * 1024;
    rlimit low = before;
    low.rlim_cur = rlim_t(used + headroom);
    if (used <= 0 || setrlimit(RLIMIT_AS, &low) != 0)
        qFatal("cannot lower the address-space limit");
    report(QStringLiteral("limit"), QStringLiteral("%1 MiB in use, %2 MiB allowed").arg(used >> 20).arg(qint64(low.rlim_cur) >> 20));

    QTest::mouseClick(w.button1, Qt::LeftButton);
    verify("memo2 kept", w.memo2->Text() == oldOutput);
    verify("window visible", Form1->isVisible());

    if (setrlimit(RLIMIT_AS, &before) != 0)
        qFatal("cannot restore the address-space limit");
    const QString input = w.memo1->Text();
    verify("memo1 kept", hashOf(input) == inputHash);
    QTest::mouseClick(w.button1, Qt::LeftButton);
    QString expected;
    ToHalfWidth(input, expected);
    verify("later conversion", w.memo2->Text() == expected && expected != input);
}

void large(qsizetype units)
{
    const Window w = findControls();
    const qint64 baseline = statusKilobytes("VmHWM");
    QElapsedTimer timer;
    timer.start();
    QByteArray inputHash;
    {
        const QString text = sampleText(units);
        inputHash = hashOf(text);
        w.memo1->setText(text);
    }
    const qint64 filled = timer.restart();
    QTest::mouseClick(w.button1, Qt::LeftButton);
    const qint64 half = timer.restart();
    const qint64 peakHalf = statusKilobytes("VmHWM");
    QTest::mouseClick(w.button2, Qt::LeftButton);
    const qint64 full = timer.restart();
    const qint64 peak = statusKilobytes("VmHWM");
    report(QStringLiteral("milliseconds"), QStringLiteral("fill %1, Button1 %2, Button2 %3").arg(filled).arg(half).arg(full));
    report(QStringLiteral("peak kB at start"), QString::number(baseline));
    report(QStringLiteral("peak kB after Button1"), QString::number(peakHalf));
    report(QStringLiteral("peak kB after Button2"), QString::number(peak));

    // The checks come after the measurement: they hold copies of their own.
    const QString input = w.memo1->Text();
    verify("memo1 kept", hashOf(input) == inputHash);
    QString expected;
    ToFullWidth(input, expected);
    verify("Button2 result", w.memo2->Text() == expected);
    QTest::mouseClick(w.button1, Qt::LeftButton);
    ToHalfWidth(input, expected);
    verify("Button1 result", w.memo2->Text() == expected);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3 || (std::strcmp(argv[1], "--out-of-memory") != 0 && std::strcmp(argv[1], "--large") != 0)) {
        std::fprintf(stderr, "usage: window_probe --out-of-memory|--large UNITS\n");
        return 2;
    }
    const bool oom = std::strcmp(argv[1], "--out-of-memory") == 0;
    const qsizetype units = QByteArray(argv[2]).toLongLong();

    KeepFreedMemoryForReuse(); // as the program does
    TApplication app(argc, argv);
    QTimer boxCloser;
    QObject::connect(&boxCloser, &QTimer::timeout, &reportMessageBoxes);
    boxCloser.start(20);

    Application->CreateForm(Form1);
    Form1->show();
    if (!QTest::qWaitForWindowExposed(Form1))
        qFatal("the window was not shown");
    if (oom)
        outOfMemory(units);
    else
        large(units);
    return allPassed ? 0 : 1;
}
