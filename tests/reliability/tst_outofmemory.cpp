// Running out of memory: the window reports it in its error box and goes on working,
// and the filter says so and exits non-zero. Both run as child processes under a
// lowered address-space limit (RLIMIT_AS), so their allocations really fail.
//
// AddressSanitizer reserves terabytes of address space for its shadow memory, so an
// address-space limit cannot work in a sanitizer build: the tests are skipped there.

#include <QProcess>
#include <QTest>

#include <sys/resource.h>

namespace {

const QString windowProbe = QStringLiteral(MORVIK_WINDOW_PROBE);
const QString filterProgram = QStringLiteral(MORVIK_CONVERT_PATH);

void startWindowProbe(QProcess &probe, const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    probe.setProcessEnvironment(environment);
    probe.start(windowProbe, arguments);
}

} // namespace

class TestOutOfMemory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void window();
    void windowAtEachStep();
    void filterReportsIt();
};

void TestOutOfMemory::initTestCase()
{
#ifdef MORVIK_ASAN
    QSKIP("an address-space limit cannot work under AddressSanitizer");
#endif
}

// window_probe lowers its own limit once Memo1 holds the text, so that the limit
// strikes the conversion and not the start-up.
void TestOutOfMemory::window()
{
    QProcess probe;
    startWindowProbe(probe, {QStringLiteral("--out-of-memory"), QStringLiteral("16000000")});
    QVERIFY(probe.waitForFinished(60000));
    const QByteArray out = probe.readAllStandardOutput();
    const QByteArray err = probe.readAllStandardError();
    qInfo().noquote() << out.trimmed();
    QVERIFY2(probe.exitStatus() == QProcess::NormalExit, err.constData());

    QStringList lines = QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(!lines.isEmpty() && lines.front().startsWith(u"limit: "));
    lines.removeFirst();
    const QStringList expected = {
        QStringLiteral("box: window_probe | Out of memory | Critical | OK"),
        QStringLiteral("memo2 kept: yes"),
        QStringLiteral("window visible: yes"),
        QStringLiteral("memo1 kept: yes"),
        QStringLiteral("later conversion: yes"),
    };
    QCOMPARE(lines, expected);
    QCOMPARE(probe.exitCode(), 0);
}

// The conversion reads Memo1 into a text of its own and converts that in place, so
// reading and replacing Memo2 are the steps that allocate.
void TestOutOfMemory::windowAtEachStep()
{
    QProcess probe;
    startWindowProbe(probe, {QStringLiteral("--fail-each-step"), QStringLiteral("4000000")});
    QVERIFY(probe.waitForFinished(120000));
    const QByteArray out = probe.readAllStandardOutput();
    QVERIFY2(probe.exitStatus() == QProcess::NormalExit, probe.readAllStandardError().constData());
    const QStringList expected = {
        QStringLiteral("failed allocations: steps struck: reading Memo1, replacing Memo2"),
        QStringLiteral("failed allocations: memo2 kept after each: yes"),
        QStringLiteral("failed allocations: out-of-memory box after each: yes"),
        QStringLiteral("failed allocations: buttons up after each: yes"),
        QStringLiteral("failed allocations: later conversion: yes"),
        QStringLiteral("address-space limits: replacing Memo2 struck: yes"),
        QStringLiteral("address-space limits: memo2 kept after each: yes"),
        QStringLiteral("address-space limits: out-of-memory box after each: yes"),
        QStringLiteral("address-space limits: buttons up after each: yes"),
        QStringLiteral("address-space limits: later conversion: yes"),
        QStringLiteral("memo1 kept: yes"),
    };
    QCOMPARE(QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts), expected);
    QCOMPARE(probe.exitCode(), 0);
}

// The filter runs under limits that rise 64 KiB at a time from 2 MiB (enough for the
// kernel to map the program, about 0.8 MiB with the language server, and its stack;
// below that exec fails after the point of no return, with SIGSEGV), until one lets it
// finish. Below that, every run either fails
// in the loader, before any of its code, or reports that memory ran out and exits
// with 4; at least one must be the latter. No run may crash, or exit 0 with a wrong
// output.
void TestOutOfMemory::filterReportsIt()
{
    const QByteArray input = "Hello. 1\xef\xbc\x8b\xef\xbc\x91\n";
    const QByteArray expected = "\xef\xbc\xa8\xef\xbd\x85\xef\xbd\x8c\xef\xbd\x8c\xef\xbd\x8f\xe3\x80\x82\xe3\x80\x80"
                                "\xef\xbc\x91\xef\xbc\x8b\xef\xbc\x91\n";
    constexpr rlim_t step = 64 * 1024;
    int reported = 0;
    int refused = 0;
    bool finished = false;
    rlim_t limit = 2 * 1024 * 1024;
    for (; limit <= 256 * 1024 * 1024 && !finished; limit += step) {
        QProcess process;
        process.setChildProcessModifier([limit] {
            const rlimit low{limit, RLIM_INFINITY};
            setrlimit(RLIMIT_AS, &low);
        });
        process.start(filterProgram, {QStringLiteral("--to-full")});
        if (!process.waitForStarted()) {
            ++refused;
            continue;
        }
        process.write(input);
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(30000));
        const QByteArray out = process.readAllStandardOutput();
        const QByteArray err = process.readAllStandardError();
        const QByteArray context = "limit " + QByteArray::number(qulonglong(limit)) + ": " + err;
        QVERIFY2(process.exitStatus() == QProcess::NormalExit, context.constData());
        if (process.exitCode() == 0) {
            QVERIFY2(out == expected && err.isEmpty(), context.constData());
            finished = true;
        } else if (err.contains("error while loading shared libraries")
                   || err.contains("cannot allocate TLS data structures")) {
            // The loader itself ran out before main: the process never started.
            ++refused;
        } else {
            QVERIFY2(err == "morvik-convert: out of memory\n", context.constData());
            QVERIFY2(process.exitCode() == 4, context.constData());
            QVERIFY2(out.isEmpty(), context.constData());
            ++reported;
        }
    }
    qInfo("refused to start: %d, reported out of memory: %d, finished at %llu KiB", refused, reported,
          qulonglong(limit - step) / 1024);
    QVERIFY(finished);
    QVERIFY(reported > 0);
}

QTEST_GUILESS_MAIN(TestOutOfMemory)
#include "tst_outofmemory.moc"
