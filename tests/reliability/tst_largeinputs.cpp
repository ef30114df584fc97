// Large inputs: 100 MiB through the filter and a 50 MiB text through the window, with
// results equal to the routines' and the peak memory of each reported. Each runs as a
// child process of its own, so that its peak RSS is its own.
//
// Memory is reported, not judged: the only bounds are sanity checks, far above what
// either needs.

#include "widthconversion.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

const QString windowProbe = QStringLiteral(MORVIK_WINDOW_PROBE);
const QString filterProgram = QStringLiteral(MORVIK_CONVERT_PATH);
constexpr double mebibyte = 1024.0 * 1024.0;

struct Finished {
    int status = -1;       // as from waitpid
    qint64 peakRssKb = -1; // VmHWM, the child's own peak resident set
};

qint64 peakRssKb(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toLongLong();
    }
    return -1; // gone, or a zombie that no longer has memory
}

// Runs program with standard input, output and error on the given files and waits for
// it. Its peak RSS is sampled from /proc while it runs: the rusage that wait4 returns
// would not do, as its ru_maxrss starts from the parent's, whose memory the child
// shared until it called exec.
Finished runMeasured(const QString &program, const QStringList &arguments, const QString &inFile,
                     const QString &outFile, const QString &errFile)
{
    QList<QByteArray> args{QFile::encodeName(program)};
    for (const QString &argument : arguments)
        args.append(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    const QByteArray in = QFile::encodeName(inFile);
    const QByteArray out = QFile::encodeName(outFile);
    const QByteArray err = QFile::encodeName(errFile);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in.constData(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    Finished finished;
    if (spawned != 0)
        return finished;
    for (;;) {
        const qint64 peak = peakRssKb(pid);
        finished.peakRssKb = std::max(finished.peakRssKb, peak);
        const pid_t done = waitpid(pid, &finished.status, WNOHANG);
        if (done == pid || done < 0)
            return finished;
        QThread::msleep(5);
    }
}

QByteArray readFile(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Mostly ASCII and full-width forms, with CJK, line breaks and a few characters
// outside the BMP, as UTF-8. A block of an odd size, repeated, so that the filter's
// reads end at every kind of place.
QByteArray mixedUtf8(qsizetype atLeast)
{
    static const char16_t alphabet[] = u"aZ09 .~!\r\n\tＡｚ０　。．、漢字かナé";
    QRandomGenerator rng(20261216);
    QString block;
    for (int i = 0; i < 333'333; ++i) {
        if (rng.bounded(64) == 0)
            block += QString::fromUcs4(U"\U0001F600");
        else
            block += QChar(alphabet[rng.bounded(int(std::size(alphabet)) - 1)]);
    }
    const QByteArray utf8 = block.toUtf8();
    return utf8.repeated((atLeast + utf8.size() - 1) / utf8.size());
}

} // namespace

class TestLargeInputs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void filter_data();
    void filter();
    void window();

private:
    QTemporaryDir m_dir;
    QString path(const char *name) const { return m_dir.filePath(QLatin1String(name)); }
};

void TestLargeInputs::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(writeFile(path("input"), mixedUtf8(100 * 1024 * 1024)));
}

void TestLargeInputs::filter_data()
{
    QTest::addColumn<bool>("toFull");
    QTest::newRow("to full") << true;
    QTest::newRow("to half") << false;
}

void TestLargeInputs::filter()
{
    QFETCH(bool, toFull);
    const Finished run = runMeasured(filterProgram, {toFull ? QStringLiteral("--to-full") : QStringLiteral("--to-half")},
                                     path("input"), path("output"), path("errors"));
    QVERIFY2(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0, readFile(path("errors")).constData());
    QCOMPARE(readFile(path("errors")), QByteArray());

    QByteArray output = readFile(path("output"));
    QFile::remove(path("output"));
    const QByteArray input = readFile(path("input"));
    {
        const QString text = QString::fromUtf8(input);
        QString converted;
        if (toFull)
            ToFullWidth(text, converted);
        else
            ToHalfWidth(text, converted);
        QVERIFY(output == converted.toUtf8());
    }

    const double peak = double(run.peakRssKb) * 1024;
    qInfo("morvik-convert %s: %.1f MiB in, %.1f MiB out, peak RSS %.1f MiB = %.3f x the input",
          toFull ? "--to-full" : "--to-half", double(input.size()) / mebibyte, double(output.size()) / mebibyte,
          peak / mebibyte, peak / double(input.size()));
    // The filter's buffers have a fixed size, whatever the input's.
    QVERIFY2(peak < 64 * mebibyte, "the filter's memory grows with its input");
}

// window_probe fills Memo1, converts with Button1 and Button2 and checks the results
// against the routines.
void TestLargeInputs::window()
{
    constexpr qsizetype units = 25 * 1024 * 1024; // 50 MiB as UTF-16
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QVERIFY(writeFile(path("empty"), QByteArray()));
    const Finished run = runMeasured(windowProbe, {QStringLiteral("--large"), QString::number(units)}, path("empty"),
                                     path("probe-out"), path("probe-errors"));
    const QByteArray out = readFile(path("probe-out"));
    qInfo().noquote() << out.trimmed();
    QVERIFY2(WIFEXITED(run.status), readFile(path("probe-errors")).constData());
    QVERIFY2(out.contains("memo1 kept: yes\nButton2 result: yes\nButton1 result: yes\n"), out.constData());
    QCOMPARE(WEXITSTATUS(run.status), 0);

    // The probe's own peak once both conversions are done, before its checks make
    // copies of their own.
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("peak kB after Button2: (\\d+)"))
                                              .match(QString::fromLatin1(out));
    QVERIFY(match.hasMatch());
    const double textSize = double(units) * 2;
    const double peak = match.captured(1).toDouble() * 1024;
    qInfo("window: %.0f MiB text, peak RSS %.0f MiB = %.1f x the text (%.0f MiB with the checks)",
          textSize / mebibyte, peak / mebibyte, peak / textSize, double(run.peakRssKb) / 1024);
    QVERIFY2(peak < 50 * textSize, "the window's memory is far beyond any expectation");
}

QTEST_GUILESS_MAIN(TestLargeInputs)
#include "tst_largeinputs.moc"
