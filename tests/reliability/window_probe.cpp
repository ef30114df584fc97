// The real application object and main window in a process of their own, for the
// tests that need one: an address-space limit, or a peak RSS that is the window's.
//   --out-of-memory UNITS   fills Memo1 with UNITS code units, leaves only a little
//                           address space free, converts, reports the error box, then
//                           gives the space back and converts again
//   --fail-each-step UNITS  fills Memo1 with UNITS code units and converts under rising
//                           address-space limits until it gets through; reports the steps
//                           that ran out of memory and what the window kept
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

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>

#include <dlfcn.h>
#include <execinfo.h>
#include <malloc.h>
#include <sys/resource.h>

namespace {

bool allPassed = true;
bool collectBoxes = false;
QStringList seenBoxes;

// Where the first allocation that failed since failedDepth was reset was made. When
// failCountdown is above zero, the allocation of at least failSize bytes that brings it
// to zero fails as if memory had run out.
void *failedAt[128];
std::atomic<int> failedDepth{0};
std::atomic<int> failCountdown{0};
std::size_t failSize = 0;

} // namespace

// The process's malloc and realloc, to make allocations fail and see where, Qt's included.
// (AddressSanitizer brings its own; the tests that use this are skipped there.)
#ifndef MORVIK_ASAN
namespace {

bool injectFailure(std::size_t size)
{
    return size >= failSize && failCountdown.load() > 0 && --failCountdown == 0;
}

void *recordFailure(void *pointer)
{
    if (!pointer && failedDepth.load() == 0)
        failedDepth = backtrace(failedAt, int(std::size(failedAt)));
    return pointer;
}

} // namespace

extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_realloc(void *pointer, std::size_t size);

void *malloc(std::size_t size)
{
    return recordFailure(injectFailure(size) ? nullptr : __libc_malloc(size));
}

void *realloc(void *pointer, std::size_t size)
{
    return recordFailure(injectFailure(size) ? nullptr : __libc_realloc(pointer, size));
}
}
#endif

namespace {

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
    for (const QString &box : closeMessageBoxes()) {
        if (collectBoxes)
            seenBoxes.append(box);
        else
            report(QStringLiteral("box"), box);
    }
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

// The step of a conversion that the injected failure struck, by the functions on its
// call stack (the probe exports its symbols for this).
QString struckStep()
{
    const struct {
        const char *mangledPart;
        const char *step;
    } steps[] = {
        {"5TMemo4Text", "reading Memo1"},
        {"ToHalfWidth", "converting"},
        {"5TMemo7setText", "replacing Memo2"},
    };
    for (int i = 0; i < failedDepth; ++i) {
        Dl_info info{};
        if (!dladdr(failedAt[i], &info) || !info.dli_sname)
            continue;
        for (const auto &step : steps) {
            if (std::strstr(info.dli_sname, step.mangledPart))
                return QString::fromLatin1(step.step);
        }
    }
    return QStringLiteral("elsewhere");
}

struct Failures {
    std::map<QString, int> struck; // conversions that failed, by step
    bool kept = true;
    bool reported = true;
    bool buttonsUp = true;
    bool finished = false;

    QString steps() const
    {
        QStringList names;
        for (const auto &entry : struck)
            names.append(entry.first);
        return names.join(QStringLiteral(", "));
    }
};

// One conversion with Button1 after arm() has prepared a failure. Returns false when
// nothing failed.
template <typename Arm, typename Disarm>
bool convertFailing(const Window &w, const QString &oldOutput, Failures &failures, Arm arm, Disarm disarm)
{
    seenBoxes.clear();
    failedDepth = 0;
    arm();
    QTest::mouseClick(w.button1, Qt::LeftButton);
    disarm();
    if (failedDepth == 0 && seenBoxes.isEmpty())
        return false;
    ++failures.struck[struckStep()];
    failures.kept = failures.kept && w.memo2->Text() == oldOutput;
    failures.reported = failures.reported && seenBoxes == QStringList{QStringLiteral("window_probe | Out of memory | Critical | OK")};
    failures.buttonsUp = failures.buttonsUp && !w.button1->isDown() && !w.button2->isDown();
    w.memo2->setText(oldOutput);
    return true;
}

void reportFailures(const char *how, const Failures &failures)
{
    const QString prefix = QString::fromLatin1(how);
    if (!failures.struck.empty())
        report(prefix + QStringLiteral(": steps struck"), failures.steps());
    verify(qPrintable(prefix + QStringLiteral(": memo2 kept after each")), failures.kept);
    verify(qPrintable(prefix + QStringLiteral(": out-of-memory box after each")), failures.reported);
    verify(qPrintable(prefix + QStringLiteral(": buttons up after each")), failures.buttonsUp);
    verify(qPrintable(prefix + QStringLiteral(": later conversion")), failures.finished);
}

// A conversion fails in each of its steps in two ways: the nth large allocation fails,
// for each n up to the first that strikes the replacement of Memo2 (beyond that, Qt's
// document would be building in room set aside for it); and the address-space limit
// rises from a quarter of the text's size, an eighth at a time, until a conversion gets
// through. Each failed conversion must leave the window as it was and report the error.
void failEachStep(qsizetype units)
{
    const Window w = findControls();
    const QString oldOutput = QStringLiteral("left over\r\nfrom before");
    const QString input = sampleText(units);
    QString expected;
    ToHalfWidth(input, expected);
    w.memo1->setText(input);
    w.memo2->setText(oldOutput);
    collectBoxes = true;
    void *warmUp[1];
    backtrace(warmUp, 1); // its first call loads what it needs

    Failures injected;
    failSize = std::size_t(units);
    for (int n = 1; n <= 16 && !injected.struck.count(QStringLiteral("replacing Memo2")); ++n) {
        if (!convertFailing(w, oldOutput, injected, [n] { failCountdown = n; }, [] { failCountdown = 0; }))
            break;
    }
    QTest::mouseClick(w.button1, Qt::LeftButton);
    injected.finished = w.memo2->Text() == expected;
    w.memo2->setText(oldOutput);

    Failures limited;
    rlimit before{};
    getrlimit(RLIMIT_AS, &before);
    const qint64 textBytes = qint64(units) * 2;
    for (qint64 headroom = textBytes / 4; headroom < 32 * textBytes; headroom += textBytes / 8) {
        malloc_trim(0); // so that the limit, not free memory in the heap, decides
        rlimit low = before;
        low.rlim_cur = rlim_t(statusKilobytes("VmSize") * 1024 + headroom);
        const auto arm = [&] {
            if (setrlimit(RLIMIT_AS, &low) != 0)
                qFatal("cannot lower the address-space limit");
        };
        const auto disarm = [&] {
            if (setrlimit(RLIMIT_AS, &before) != 0)
                qFatal("cannot restore the address-space limit");
        };
        if (!convertFailing(w, oldOutput, limited, arm, disarm)) {
            limited.finished = w.memo2->Text() == expected;
            break;
        }
    }
    collectBoxes = false;

    reportFailures("failed allocations", injected);
    // Which steps a limit strikes depends on what the heap holds free; the one that
    // builds Qt's document must be among them.
    verify("address-space limits: replacing Memo2 struck", limited.struck.count(QStringLiteral("replacing Memo2")) > 0);
    limited.struck.clear();
    reportFailures("address-space limits", limited);
    verify("memo1 kept", w.memo1->Text() == input);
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
    const char *modes[] = {"--out-of-memory", "--fail-each-step", "--large"};
    const auto mode = argc == 3 ? std::find_if(std::begin(modes), std::end(modes),
                                               [&](const char *m) { return std::strcmp(argv[1], m) == 0; })
                                : std::end(modes);
    if (mode == std::end(modes)) {
        std::fprintf(stderr, "usage: window_probe --out-of-memory|--fail-each-step|--large UNITS\n");
        return 2;
    }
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
    if (mode == modes)
        outOfMemory(units);
    else if (mode == modes + 1)
        failEachStep(units);
    else
        large(units);
    return allPassed ? 0 : 1;
}
