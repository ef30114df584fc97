#include "testfiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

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
Result runInShell(const QString &folder, const QString &redirections, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("/bin/sh"),
                  QStringList{QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$@\" ") + redirections, program}
                      + arguments);
    if (!process.waitForStarted())
        qFatal("cannot start /bin/sh");
    process.closeWriteChannel();
    if (!process.waitForFinished(120000))
        qFatal("morvik-convert did not finish");
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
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

QTEST_GUILESS_MAIN(TestHostileConditions)
#include "tst_hostileconditions.moc"
