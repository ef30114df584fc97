#include "widthconversion.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

// morvik-convert as a real process: options, exit codes, messages, files and
// standard input, and what happens when the output cannot be written.

namespace {

const QString program = QStringLiteral(MORVIK_CONVERT_PATH);
QString workingDirectory; // holds the test files, so names may start with a dash

QByteArray utf8(const char16_t *text)
{
    return QString::fromUtf16(text).toUtf8();
}

struct Run {
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QByteArray out;
    QByteArray err;
};

Run run(const QStringList &arguments, const QByteArray &input = QByteArray(), QProcess *prepared = nullptr)
{
    QProcess own;
    QProcess &process = prepared ? *prepared : own;
    process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    if (!process.waitForStarted())
        qFatal("cannot start %s", qPrintable(program));
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000))
        qFatal("morvik-convert did not finish");
    return {process.exitCode(), process.exitStatus(), process.readAllStandardOutput(),
            process.readAllStandardError()};
}

} // namespace

class TestMorvikConvert : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void commandLine_data();
    void commandLine();
    void largeInputMatchesRoutines_data();
    void largeInputMatchesRoutines();
    void fullDisk();
    void closedPipe();

private:
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }
};

void TestMorvikConvert::initTestCase()
{
    QVERIFY(QFile::exists(program));
    QVERIFY(m_dir.isValid());
    workingDirectory = m_dir.path();
    const auto write = [this](const QString &name, const QByteArray &bytes) {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    };
    write(QStringLiteral("a.txt"), "Ab.\n");
    write(QStringLiteral("b.txt"), utf8(u"Ｃｄ　！\n"));
    write(QStringLiteral("-dash.txt"), "x");
    QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("folder")));
}

void TestMorvikConvert::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("output");    // the whole standard output...
    QTest::addColumn<bool>("outputContains"); // ...or a part of it
    QTest::addColumn<QString>("errorWord");   // empty: nothing on standard error

    const QString a = QStringLiteral("a.txt");
    const QString b = QStringLiteral("b.txt");
    const QString missing = QStringLiteral("missing.txt");
    const QString folder = QStringLiteral("folder");
    const QByteArray fullA = utf8(u"Ａｂ。\n");
    const QByteArray halfB = "Cd !\n";
    const QByteArray none;

    QTest::newRow("to full from standard input")
        << QStringList{QStringLiteral("--to-full")} << QByteArray("Hi 1.\tx\r\n") << 0 << utf8(u"Ｈｉ　１。\tｘ\r\n") << false
        << QString();
    QTest::newRow("to half from standard input")
        << QStringList{QStringLiteral("--to-half")} << utf8(u"Ｈｉ　１。、\r\n") << 0 << QByteArray("Hi 1.") + utf8(u"、\r\n")
        << false << QString();
    QTest::newRow("empty input") << QStringList{QStringLiteral("--to-full")} << none << 0 << none << false << QString();
    QTest::newRow("invalid bytes pass through")
        << QStringList{QStringLiteral("--to-full")} << QByteArray("\xff" "A\xe3\x80") << 0
        << QByteArray("\xff") + utf8(u"Ａ") + "\xe3\x80" << false << QString();
    QTest::newRow("files in order") << QStringList{QStringLiteral("--to-half"), b, a} << none << 0 << halfB + "Ab.\n" << false
                                    << QString();
    QTest::newRow("dash reads standard input between files")
        << QStringList{QStringLiteral("--to-full"), a, QStringLiteral("-"), a} << QByteArray("z") << 0 << fullA + utf8(u"ｚ") + fullA << false
        << QString();
    QTest::newRow("direction after the files") << QStringList{b, QStringLiteral("--to-half")} << none << 0 << halfB << false
                                               << QString();
    QTest::newRow("double dash ends the options")
        << QStringList{QStringLiteral("--to-full"), QStringLiteral("--"), QStringLiteral("-dash.txt")} << none << 0 << utf8(u"ｘ")
        << false << QString();
    QTest::newRow("help") << QStringList{QStringLiteral("--help")} << none << 0 << QByteArray("--to-full|--to-half") << true
                          << QString();
    QTest::newRow("help lists the exit codes")
        << QStringList{QStringLiteral("--to-full"), QStringLiteral("-h")} << none << 0 << QByteArray("Exit status:\n  0  success") << true
        << QString();
    QTest::newRow("version") << QStringList{QStringLiteral("--version")} << none << 0 << QByteArray("morvik-convert 1.0.0.0\n")
                             << false << QString();
    QTest::newRow("no direction") << QStringList{a} << none << 2 << none << false << QStringLiteral("--to-full or --to-half");
    QTest::newRow("no arguments") << QStringList{} << none << 2 << none << false << QStringLiteral("direction");
    QTest::newRow("both directions") << QStringList{QStringLiteral("--to-full"), QStringLiteral("--to-half")} << none << 2 << none << false
                                     << QStringLiteral("only one direction");
    QTest::newRow("direction twice") << QStringList{QStringLiteral("--to-half"), a, QStringLiteral("--to-half")} << none << 2 << none
                                     << false << QStringLiteral("only one direction");
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--to-full"), QStringLiteral("--fast")} << none << 2 << none << false
                                    << QStringLiteral("unknown option '--fast'");
    QTest::newRow("unknown short option before help")
        << QStringList{QStringLiteral("-x"), QStringLiteral("--help")} << none << 2 << none << false << QStringLiteral("unknown option '-x'");
    QTest::newRow("missing file, the others still converted")
        << QStringList{QStringLiteral("--to-half"), missing, b} << none << 1 << halfB << false
        << QStringLiteral("cannot open '%1': No such file or directory").arg(missing);
    QTest::newRow("folder instead of a file")
        << QStringList{QStringLiteral("--to-full"), folder, a} << none << 1 << fullA << false
        << QStringLiteral("cannot read '%1': Is a directory").arg(folder);
}

void TestMorvikConvert::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, output);
    QFETCH(bool, outputContains);
    QFETCH(QString, errorWord);

    const Run result = run(arguments, input);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, exitCode);
    if (outputContains)
        QVERIFY2(result.out.contains(output), result.out.constData());
    else
        QCOMPARE(result.out, output);
    if (errorWord.isEmpty())
        QCOMPARE(result.err, QByteArray());
    else
        QVERIFY2(QString::fromUtf8(result.err).contains(errorWord), result.err.constData());
}

void TestMorvikConvert::largeInputMatchesRoutines_data()
{
    QTest::addColumn<bool>("toFull");
    QTest::newRow("to full") << true;
    QTest::newRow("to half") << false;
}

// Several megabytes through a real pipe: reads end wherever the pipe cuts them.
void TestMorvikConvert::largeInputMatchesRoutines()
{
    QFETCH(bool, toFull);
    static const char16_t alphabet[] = u"aZ09 .~\n\r\tＡｚ０　。．、漢字かナé";
    QRandomGenerator rng(20261216);
    QString text;
    for (int i = 0; i < 3'000'000; ++i) {
        if (rng.bounded(64) == 0)
            text += QString::fromUcs4(U"\U0001F600");
        else
            text += QChar(alphabet[rng.bounded(int(std::size(alphabet)) - 1)]);
    }
    QString expected;
    if (toFull)
        ToFullWidth(text, expected);
    else
        ToHalfWidth(text, expected);

    const Run result = run({toFull ? QStringLiteral("--to-full") : QStringLiteral("--to-half")}, text.toUtf8());
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, QByteArray());
    QVERIFY(result.out == expected.toUtf8());
}

void TestMorvikConvert::fullDisk()
{
    QProcess process;
    process.setStandardOutputFile(QStringLiteral("/dev/full"));
    const Run result = run({QStringLiteral("--to-full")}, "abc\n", &process);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, 3);
    QVERIFY2(result.err.contains("cannot write to standard output: No space left on device"), result.err.constData());
}

void TestMorvikConvert::closedPipe()
{
    // Standard output is a pipe whose reading end is already closed. SIGPIPE is
    // restored to its default in the child, so only the program itself can keep it
    // from ending the process.
    int fds[2];
    QCOMPARE(::pipe2(fds, O_CLOEXEC), 0);
    ::close(fds[0]);
    const int writeEnd = fds[1];
    QProcess process;
    process.setChildProcessModifier([writeEnd] {
        std::signal(SIGPIPE, SIG_DFL);
        ::dup2(writeEnd, STDOUT_FILENO);
    });
    const Run result = run({QStringLiteral("--to-half")}, QByteArray(100'000, 'a'), &process);
    ::close(writeEnd);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, 3);
    QCOMPARE(result.err, QByteArray()); // quiet, as cat and grep are when the reader goes
}

QTEST_GUILESS_MAIN(TestMorvikConvert)
#include "tst_morvikconvert.moc"
