#include "testfiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// morvik-convert under conditions a careless or hostile caller makes: standard handles
// closed, signals while it waits, pipes and sockets in a tree, names with control
// characters.

namespace {

using morvik::test::readFile;
using morvik::test::utf8;
using morvik::test::writeFile;

const QString program = QStringLiteral(MORVIK_CONVERT_PATH);

struct Result {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the program through the shell, so that redirections ("2>&-") can close its
// standard handles; "$@" are the arguments.
// before: shell commands run first ("ulimit -f 1; ").
Result runInShell(const QString &folder, const QString &redirections, const QStringList &arguments,
                  const QByteArray &input = {}, const QString &before = {})
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("/bin/sh"),
                  QStringList{QStringLiteral("-c"), before + QStringLiteral("exec \"$0\" \"$@\" ") + redirections, program}
                      + arguments);
    if (!process.waitForStarted())
        qFatal("cannot start /bin/sh");
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(120000))
        qFatal("morvik-convert did not finish");
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// Whether the process has its own handler for signal yet (Linux's /proc).
bool catches(qint64 pid, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
}

const QByteArray fullText = utf8(u"ＡＢＣ，ｘｙｚ\n").repeated(50);
const QByteArray halfText = QByteArray("ABC,xyz\n").repeated(50);

} // namespace

class TestHostileConditions : public QObject
{
    Q_OBJECT

private slots:
    void closedStandardHandles_data();
    void closedStandardHandles();
    void closedInputNeverBecomesTheOutput();
    void signalsEndWaits_data();
    void signalsEndWaits();
    void specialFilesCountedInWalks_data();
    void specialFilesCountedInWalks();
    void jobsLimited();
    void controlCharactersInNames_data();
    void controlCharactersInNames();
    void failuresNameWhatFailed_data();
    void failuresNameWhatFailed();
    void standardInputSpooledInTmpdir_data();
    void standardInputSpooledInTmpdir();
    void stopWhileCopyingStandardInput();
};

void TestHostileConditions::closedStandardHandles_data()
{
    QTest::addColumn<QString>("redirections");
    QTest::addColumn<QStringList>("options");

    QTest::newRow("standard error closed, verbose, two jobs")
        << QStringLiteral("2>&-") << QStringList{QStringLiteral("-v"), QStringLiteral("-j2")};
    QTest::newRow("all three closed, verbose, two jobs")
        << QStringLiteral("<&- >&- 2>&-") << QStringList{QStringLiteral("-v"), QStringLiteral("-j2")};
    QTest::newRow("standard error closed, one job") << QStringLiteral("2>&-") << QStringList{QStringLiteral("-v")};
}

// A message meant for standard error never lands in a file being rewritten.
void TestHostileConditions::closedStandardHandles()
{
    QFETCH(QString, redirections);
    QFETCH(QStringList, options);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const int count = 120;
    for (int i = 0; i < count; ++i)
        writeFile(folder.filePath(QStringLiteral("tree/%1/f%2.txt").arg(i % 5).arg(i)), fullText);
    const Result result = runInShell(folder.path(), redirections,
                                     QStringList{QStringLiteral("--to-half"), QStringLiteral("-i")} + options
                                         + QStringList{QStringLiteral("tree"), QStringLiteral("missing.txt")});
    QCOMPARE(result.exitCode, 1);
    for (int i = 0; i < count; ++i)
        QCOMPARE(readFile(folder.filePath(QStringLiteral("tree/%1/f%2.txt").arg(i % 5).arg(i))), halfText);
}

// With standard input closed, the file written for -o must not be read as the input.
void TestHostileConditions::closedInputNeverBecomesTheOutput()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    writeFile(folder.filePath(QStringLiteral("out.txt")), "KEEP\n");
    const Result result = runInShell(folder.path(), QStringLiteral("<&-"),
                                     {QStringLiteral("--to-half"), QStringLiteral("-o"), QStringLiteral("out.txt")});
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.contains("cannot read standard input"), result.err.constData());
    QCOMPARE(readFile(folder.filePath(QStringLiteral("out.txt"))), QByteArray("KEEP\n"));
}

void TestHostileConditions::signalsEndWaits_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("jobs");
    QTest::addColumn<bool>("writer"); // a writer that writes nothing, else none at all

    const struct {
        int number;
        const char *name;
    } stopSignals[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
    for (const auto &stop : stopSignals) {
        for (const char *jobs : {"-j1", "-j2", "-j4"}) {
            QTest::addRow("%s, %s, a pipe with no writer", stop.name, jobs) << stop.number << QString::fromLatin1(jobs) << false;
            QTest::addRow("%s, %s, a pipe whose writer is silent", stop.name, jobs)
                << stop.number << QString::fromLatin1(jobs) << true;
        }
    }
}

// A check that waits on a named pipe ends on a stop signal, whatever the jobs.
void TestHostileConditions::signalsEndWaits()
{
    QFETCH(int, signal);
    QFETCH(QString, jobs);
    QFETCH(bool, writer);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QByteArray pipe = QFile::encodeName(folder.filePath(QStringLiteral("pipe")));
    QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);
    writeFile(folder.filePath(QStringLiteral("a.txt")), fullText);

    QProcess process;
    process.setWorkingDirectory(folder.path());
    process.start(program, {QStringLiteral("--to-half"), QStringLiteral("--check"), jobs, QStringLiteral("a.txt"),
                            QStringLiteral("pipe")});
    QVERIFY(process.waitForStarted());
    // The handlers are set before any file is opened.
    QTRY_VERIFY_WITH_TIMEOUT(catches(process.processId(), SIGHUP) || process.state() != QProcess::Running, 20000);
    int writing = -1;
    if (writer) {
        // Succeeds once the program has the pipe open for reading.
        QTRY_VERIFY_WITH_TIMEOUT((writing = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK)) >= 0, 20000);
    }
    QTest::qWait(200);
    ::kill(pid_t(process.processId()), signal);
    const bool ended = process.waitForFinished(20000);
    if (!ended)
        process.kill();
    if (writing >= 0)
        ::close(writing);
    QVERIFY2(ended, "the signal did not end the run");
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 128 + signal);
    QVERIFY2(process.readAllStandardError().contains("morvik-convert: stopped by SIG"), "no message");
}

void TestHostileConditions::specialFilesCountedInWalks_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");

    QTest::newRow("check") << QStringList{QStringLiteral("--check")} << 1;
    QTest::newRow("check, two jobs") << QStringList{QStringLiteral("--check"), QStringLiteral("-j2")} << 1;
    QTest::newRow("diff") << QStringList{QStringLiteral("--diff")} << 1;
    QTest::newRow("rewrite") << QStringList{QStringLiteral("-i")} << 0;
}

// Links, pipes and sockets are never taken by a walk, and it says so.
void TestHostileConditions::specialFilesCountedInWalks()
{
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    writeFile(folder.filePath(QStringLiteral("tree/a.txt")), fullText);
    writeFile(folder.filePath(QStringLiteral("outside.txt")), fullText);
    const QByteArray tree = QFile::encodeName(folder.filePath(QStringLiteral("tree")));
    QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("tree/sub"))));
    QCOMPARE(::symlink("../outside.txt", QByteArray(tree + "/link.txt").constData()), 0);
    QCOMPARE(::symlink("sub", QByteArray(tree + "/linked-folder").constData()), 0);
    QCOMPARE(::mkfifo(QByteArray(tree + "/pipe").constData(), 0600), 0);
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QByteArray(tree + "/socket");
    QVERIFY(std::size_t(socketPath.size()) < sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    QCOMPARE(::bind(listening, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);

    const Result result = runInShell(folder.path(), QString(),
                                     QStringList{QStringLiteral("--to-half"), QStringLiteral("-v")} + options
                                         + QStringList{QStringLiteral("tree")});
    ::close(listening);
    QCOMPARE(result.exitCode, exitCode);
    for (const char *line : {"skipped 'tree/link.txt': symbolic link\n", "skipped 'tree/linked-folder': symbolic link\n",
                             "skipped 'tree/pipe': not a regular file\n", "skipped 'tree/socket': not a regular file\n",
                             "skipped 4 files: 2 symbolic links, 2 not regular files\n"})
        QVERIFY2(result.err.contains(line), result.err.constData());
    QCOMPARE(readFile(folder.filePath(QStringLiteral("outside.txt"))), fullText);
}

// Thousands of jobs only cost memory: the run takes a few per processor, and says so.
void TestHostileConditions::jobsLimited()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    writeFile(folder.filePath(QStringLiteral("a.txt")), fullText);
    const Result many = runInShell(folder.path(), QString(),
                                   {QStringLiteral("--to-half"), QStringLiteral("--check"), QStringLiteral("-l"),
                                    QStringLiteral("-j9999"), QStringLiteral("a.txt")});
    QCOMPARE(many.exitCode, 1);
    QCOMPARE(many.out, QByteArray("a.txt\n"));
    const QRegularExpression said(QStringLiteral(
        "^morvik-convert: -j 9999 is more than helps on (\\d+) processors?; working on (\\d+) files at once\n"));
    const QRegularExpressionMatch match = said.match(QString::fromUtf8(many.err));
    QVERIFY2(match.hasMatch(), many.err.constData());
    QCOMPARE(match.captured(2).toInt(), 4 * match.captured(1).toInt());

    const Result few = runInShell(folder.path(), QString(),
                                  {QStringLiteral("--to-half"), QStringLiteral("--check"), QStringLiteral("-j2"),
                                   QStringLiteral("a.txt")});
    QVERIFY2(!few.err.contains("more than helps"), few.err.constData());
}

void TestHostileConditions::controlCharactersInNames_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("error"); // a part of standard error

    const QByteArray change = utf8(u":1:1: U+FF41 'ａ' -> 'a'\n");
    QTest::newRow("check lines") << QStringList{QStringLiteral("--check")}
                                 << "$'tree/\\033[31m.txt'" + change + "$'tree/a\\nb.txt'" + change << QByteArray();
    QTest::newRow("names only") << QStringList{QStringLiteral("--check"), QStringLiteral("-l")}
                                << QByteArray("$'tree/\\033[31m.txt'\n$'tree/a\\nb.txt'\n") << QByteArray();
    QTest::newRow("counts") << QStringList{QStringLiteral("--check"), QStringLiteral("--count")}
                            << QByteArray("$'tree/\\033[31m.txt':1\n$'tree/a\\nb.txt':1\n") << QByteArray();
    QTest::newRow("JSON as it was")
        << QStringList{QStringLiteral("--check"), QStringLiteral("--format=json")}
        << "{\"file\":\"tree/\\u001b[31m.txt\",\"line\":1,\"column\":1,\"byte\":0,\"from\":\"" + utf8(u"ａ")
               + "\",\"to\":\"a\"}\n{\"file\":\"tree/a\\u000ab.txt\",\"line\":1,\"column\":1,\"byte\":0,\"from\":\""
               + utf8(u"ａ") + "\",\"to\":\"a\"}\n"
        << QByteArray();
    QTest::newRow("diff headers") << QStringList{QStringLiteral("--diff")}
                                  << "--- $'tree/\\033[31m.txt'\n+++ $'tree/\\033[31m.txt'\n@@ -1 +1 @@\n-" + utf8(u"ａ\n")
                                         + "+a\n--- $'tree/a\\nb.txt'\n+++ $'tree/a\\nb.txt'\n@@ -1 +1 @@\n-" + utf8(u"ａ\n")
                                         + "+a\n"
                                  << QByteArray();
    QTest::newRow("messages") << QStringList{QStringLiteral("-i"), QStringLiteral("-v")} << QByteArray()
                              << QByteArray("morvik-convert: rewrote $'tree/\\033[31m.txt'\n"
                                            "morvik-convert: rewrote $'tree/a\\nb.txt'\n");
}

// A newline in a name splits no record, and an escape in one reaches no terminal.
void TestHostileConditions::controlCharactersInNames()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, error);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("tree"))));
    for (const QByteArray &name : {QByteArray("a\nb.txt"), QByteArray("\x1b[31m.txt")}) {
        QFile file(folder.filePath(QStringLiteral("tree/")) + QString::fromUtf8(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(utf8(u"ａ\n"));
    }
    const Result result = runInShell(folder.path(), QString(),
                                     QStringList{QStringLiteral("--to-half")} + options + QStringList{QStringLiteral("tree")});
    QCOMPARE(result.out, output);
    // Each line, whatever else -v says between them.
    for (const QByteArray &line : error.split('\n'))
        QVERIFY2(result.err.contains(line), result.err.constData());
    QVERIFY2(!result.err.contains('\x1b'), result.err.constData());
}

void TestHostileConditions::failuresNameWhatFailed_data()
{
    QTest::addColumn<QString>("setup"); // "read-only folder", "backup is a folder" or "pipe"
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("error");

    const QString toHalf = QStringLiteral("--to-half");
    QTest::newRow("rewrite in a read-only folder")
        << QStringLiteral("read-only folder") << QStringList{toHalf, QStringLiteral("-i"), QStringLiteral("ro/f.txt")} << 3
        << QByteArray("morvik-convert: cannot rewrite 'ro/f.txt': cannot create a temporary file in 'ro': Permission denied\n");
    QTest::newRow("output in a read-only folder")
        << QStringLiteral("read-only folder") << QStringList{toHalf, QStringLiteral("-o"), QStringLiteral("ro/f.txt"), QStringLiteral("a.txt")} << 3
        << QByteArray("morvik-convert: cannot write 'ro/f.txt': cannot create a temporary file in 'ro': Permission denied\n");
    QTest::newRow("rewrite whose backup cannot be written")
        << QStringLiteral("backup is a folder")
        << QStringList{toHalf, QStringLiteral("-i"), QStringLiteral("--backup=.bak"), QStringLiteral("a.txt")} << 3
        << QByteArray("morvik-convert: cannot write the backup 'a.txt.bak': ");
    QTest::newRow("output whose backup cannot be written")
        << QStringLiteral("backup is a folder")
        << QStringList{toHalf, QStringLiteral("--backup=.bak"), QStringLiteral("-o"), QStringLiteral("a.txt"), QStringLiteral("a.txt")} << 3
        << QByteArray("morvik-convert: cannot write the backup 'a.txt.bak': ");
    QTest::newRow("diff of a pipe") << QStringLiteral("pipe") << QStringList{toHalf, QStringLiteral("--diff"), QStringLiteral("pipe")} << 5
                                    << QByteArray("morvik-convert: cannot diff 'pipe': not a regular file\n");
}

// A failure names what could not be made or read: the folder, the backup, the pipe.
void TestHostileConditions::failuresNameWhatFailed()
{
    QFETCH(QString, setup);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, error);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QByteArray small = utf8(u"ａ\n");
    writeFile(folder.filePath(QStringLiteral("a.txt")), small);
    writeFile(folder.filePath(QStringLiteral("ro/f.txt")), small);
    QProcess process;
    if (setup == QLatin1String("read-only folder")) {
        // Root may write anywhere: the run is then another user's.
        QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
        QFile::setPermissions(folder.filePath(QStringLiteral("a.txt")), QFile::ReadOwner | QFile::ReadOther);
        QFile::setPermissions(folder.filePath(QStringLiteral("ro/f.txt")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther);
        QFile::setPermissions(folder.filePath(QStringLiteral("ro")), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
        if (::geteuid() == 0) {
            process.setChildProcessModifier([] {
                constexpr uid_t nobody = 65534;
                if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                    ::_exit(99);
            });
        }
    } else if (setup == QLatin1String("backup is a folder")) {
        QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("a.txt.bak"))));
    } else {
        QCOMPARE(::mkfifo(QFile::encodeName(folder.filePath(QStringLiteral("pipe"))).constData(), 0600), 0);
    }
    process.setWorkingDirectory(folder.path());
    process.setProcessEnvironment([] {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        environment.insert(QStringLiteral("LANGUAGE"), QString());
        return environment;
    }());
    process.start(program, arguments);
    QVERIFY(process.waitForStarted());
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(60000));
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(err.startsWith(error), err.constData());
    QCOMPARE(process.exitCode(), exitCode);
    QCOMPARE(readFile(folder.filePath(QStringLiteral("a.txt"))), small);
    QCOMPARE(readFile(folder.filePath(QStringLiteral("ro/f.txt"))), small);
    QFile::setPermissions(folder.filePath(QStringLiteral("ro")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestHostileConditions::standardInputSpooledInTmpdir_data()
{
    QTest::addColumn<QString>("tmpdir"); // below the test's folder
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error"); // a regular expression for standard error

    QTest::newRow("converted through it") << QStringLiteral("spool") << QString() << 0 << QStringLiteral("^$");
    QTest::newRow("TMPDIR that does not exist")
        << QStringLiteral("missing") << QString() << 1
        << QStringLiteral("^morvik-convert: cannot read standard input: cannot create a temporary file in '.*/missing': "
                          "No such file or directory\n$");
    // A full disk, as a file size limit makes one.
    QTest::newRow("TMPDIR full") << QStringLiteral("spool") << QStringLiteral("trap '' XFSZ; ulimit -f 1; ") << 1
                                 << QStringLiteral("^morvik-convert: cannot read standard input: cannot write its copy "
                                                   "'.*/spool/\\.morvik-convert-input\\.morvik-\\w+': File too large\n$");
}

// Standard input that is converted twice is copied where TMPDIR says, and a failure
// there names the copy.
void TestHostileConditions::standardInputSpooledInTmpdir()
{
    QFETCH(QString, tmpdir);
    QFETCH(QString, before);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("spool"))));
    const QByteArray input = utf8(u"ＡＢＣ　ｘｙｚ\n").repeated(400);
    const QString setTmpdir = QStringLiteral("TMPDIR='%1'; export TMPDIR; ").arg(folder.filePath(tmpdir));
    const Result result = runInShell(folder.path(), QString(),
                                     {QStringLiteral("--to-half"), QStringLiteral("--output-encoding=CP932")}, input,
                                     setTmpdir + before);
    QVERIFY2(QRegularExpression(error).match(QString::fromUtf8(result.err)).hasMatch(), result.err.constData());
    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(result.out, exitCode == 0 ? QByteArray("ABC xyz\n").repeated(400) : QByteArray());
    QCOMPARE(QDir(folder.filePath(QStringLiteral("spool"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

// A stop signal while standard input is being copied leaves no copy behind.
void TestHostileConditions::stopWhileCopyingStandardInput()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString spool = folder.filePath(QStringLiteral("spool"));
    QVERIFY(QDir().mkpath(spool));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), spool);
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    process.start(program, {QStringLiteral("--to-half"), QStringLiteral("--output-encoding=CP932")});
    QVERIFY(process.waitForStarted());
    process.write(utf8(u"ＡＢＣ\n"));
    // The copy exists once the first bytes are in; the input stays open.
    const auto copies = [&spool] {
        return QDir(spool).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    QTRY_VERIFY_WITH_TIMEOUT(!copies().isEmpty() || process.state() != QProcess::Running, 20000);
    ::kill(pid_t(process.processId()), SIGTERM);
    const bool ended = process.waitForFinished(20000);
    if (!ended)
        process.kill();
    QVERIFY(ended);
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 128 + SIGTERM);
    QCOMPARE(process.readAllStandardError(), QByteArray("morvik-convert: stopped by SIGTERM\n"));
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    QCOMPARE(copies(), QStringList());
}

QTEST_GUILESS_MAIN(TestHostileConditions)
#include "tst_hostileconditions.moc"
