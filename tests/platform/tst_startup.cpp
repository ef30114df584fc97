// The start-up sequence as real processes: the stand-in program reports the boxes it
// saw and the look its main form was created in; exit codes are the real ones.

#include <QProcess>
#include <QtTest>

// Each data row starts a probe program as a child process with its own arguments, lets it run to
// its end and compares its whole standard output, line by line and in order, with the expected
// list. An extra box, a missing line or a changed order therefore fails the row, as does a
// different exit code.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void startup_data();
    void startup();
};

namespace {

const QString lunaForm = QStringLiteral("form created: style=Luna; sheet=yes; window=#ece9d8");
const QString ordinaryForm = QStringLiteral("form created: style=; sheet=no; window=#efefef");
const QString notFoundBox = QStringLiteral("box: Error | Style 'Luna' not found | Critical | &Close");
const QString shown = QStringLiteral("shown");
const QString continued = QStringLiteral("loop continued");
const QString exited = QStringLiteral("exit");

// The two-argument arg() fills both places in one pass, so a percent sequence inside the class
// name is not expanded again.
QString applicationError(const QString &className, const QString &message)
{
    return QStringLiteral("box: Application Error | Exception %1: %2 | Critical | OK").arg(className, message);
}

// For "renamed" this gives --resources followed by the path of renamed.rcc in the test resource
// directory, the pair the probe expects as two separate arguments.
QStringList withResources(const char *set)
{
    return {QStringLiteral("--resources"), QStringLiteral(MORVIK_TEST_RESOURCE_DIR "/%1.rcc").arg(QLatin1String(set))};
}

} // namespace

void TestStartup::startup_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("lines");

    // The first program finds Luna without any arguments; the bare one has only the styles a row
    // registers through --resources.
    const QString shipped = QStringLiteral(MORVIK_PROBE_WITH_LUNA);
    const QString bare = QStringLiteral(MORVIK_PROBE_BARE);
    const QStringList normal{lunaForm, shown, continued, exited};
    // The box comes before the form line because the style is chosen before the form is
    // constructed; the form then reports no style name and no sheet.
    const QStringList fallback{notFoundBox, ordinaryForm, shown, continued, exited};

    QTest::newRow("shipped style: Luna before the window, no box") << shipped << QStringList() << 0 << normal;
    QTest::newRow("style under another resource name") << bare << withResources("renamed") << 0 << normal;
    // The reported name is the spelling stored in the file, lUNA, while the sheet and window
    // colour are those of Luna: the lookup ignores case but the stored name is kept.
    QTest::newRow("stored name differs in case")
        << bare << withResources("case") << 0
        << QStringList{QStringLiteral("form created: style=lUNA; sheet=yes; window=#ece9d8"), shown, continued, exited};
    QTest::newRow("no style resource: Error box, then the ordinary look") << bare << QStringList() << 0 << fallback;
    QTest::newRow("style storing another name") << bare << withResources("othername") << 0 << fallback;
    // The box is the only line: the form is never created, and the probe prints "exit" only when
    // the exit code is 0.
    QTest::newRow("wrong signature ends start-up")
        << bare << withResources("badsignature") << 1
        << QStringList{applicationError(QStringLiteral("EStyleEngineException"), QStringLiteral("Unable to load style 'BADSIG'"))};
    QTest::newRow("broken stream ends start-up")
        << bare << withResources("brokenstream") << 1
        << QStringList{applicationError(QStringLiteral("EStyleEngineException"), QStringLiteral("Unable to load style 'BROKEN'"))};
    QTest::newRow("two bad resources beside a good one: plural message")
        << bare << withResources("twobad") << 1
        << QStringList{applicationError(QStringLiteral("EStyleEngineException"),
                                        QStringLiteral("Unable to load styles: BADSIG, BROKEN"))};
    // The constructor throws before it reports anything, so no form line precedes the box.
    QTest::newRow("exception while the form is created")
        << shipped << QStringList{QStringLiteral("--throw-in-form")} << 1
        << QStringList{applicationError(QStringLiteral("std::runtime_error"), QStringLiteral("the form could not be created"))};
    // The throwing timer is queued before the finishing one. While the box is open the probe's
    // finish() keeps rescheduling itself, so "loop continued" can only follow the box line.
    QTest::newRow("exception in a handler: box captioned with the title, loop goes on")
        << shipped << QStringList{QStringLiteral("--throw-in-loop"), QStringLiteral("runtime")} << 0
        << QStringList{lunaForm, shown, QStringLiteral("box: startup_probe_luna | the command failed | Critical | OK"),
                       continued, exited};
    QTest::newRow("out of memory in a handler")
        << shipped << QStringList{QStringLiteral("--throw-in-loop"), QStringLiteral("badalloc")} << 0
        << QStringList{lunaForm, shown, QStringLiteral("box: startup_probe_luna | Out of memory | Critical | OK"),
                       continued, exited};
    QTest::newRow("EAbort in a handler is silent")
        << shipped << QStringList{QStringLiteral("--throw-in-loop"), QStringLiteral("abort")} << 0 << normal;
}

void TestStartup::startup()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, lines);

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Lets the probe show windows without a display; the rest of the environment is inherited.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // Also false when the program could not be started, so the message names its path.
    QVERIFY2(process.waitForFinished(30000), qPrintable(program));

    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // Skipping empty parts drops the piece after the last newline.
    QCOMPARE(out.split(u'\n', Qt::SkipEmptyParts), lines);
    QCOMPARE(process.exitCode(), exitCode);
    // A style sheet Qt cannot parse is only a warning at run time; here it is a failure.
    QVERIFY2(!err.contains(QLatin1String("Could not parse")), qPrintable(err));
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
