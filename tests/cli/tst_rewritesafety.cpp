#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// What -i, -o and --backup do around the file they rewrite: backups never written
// through a link, a file reached twice rewritten once, ACLs and attributes kept, hard
// links named, temporary files of a killed run left alone, failures that leave no
// temporary file and name their cause, links that lead nowhere refused, read-only
// files left unless --force, and a file that changes during the run left as it is.
// Each case is set up and checked by the shell, in a folder of its own.

namespace {

// MORVIK_CONVERT runs the cases against another build (an older one, to see them fail).
QString program()
{
    const QString other = qEnvironmentVariable("MORVIK_CONVERT");
    return other.isEmpty() ? QStringLiteral(MORVIK_CONVERT_PATH) : other;
}

// Runs a shell command in folder; true when it exits with 0.
bool shell(const QString &folder, const QString &command)
{
    if (command.isEmpty())
        return true;
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    process.waitForFinished(60000);
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Arguments without spaces, written as one string.
QStringList words(const char *line)
{
    return QString::fromUtf8(line).split(QLatin1Char(' '));
}

} // namespace

class TestRewriteSafety : public QObject
{
    Q_OBJECT

private slots:
    void cases_data();
    void cases();
    void outputChangedWhileReadingInputs();
};

void TestRewriteSafety::cases_data()
{
    QTest::addColumn<QString>("setUp");     // a case this machine cannot set up is skipped
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("errors");    // a pattern standard error must match (stderr.txt too)
    QTest::addColumn<QString>("afterwards"); // must exit with 0
    QTest::addColumn<QString>("cleanUp");

    const QString noTemporary = QStringLiteral("! ls -A . */ 2>/dev/null | grep -q 'morvik-'");
    const QString changeSet = QStringLiteral("printf '\\357\\275\\201\\n' > ");  // 'ａ'

    QTest::newRow("backup over a link to another file")
        << QStringLiteral("printf 'KEEP\\n' > precious; %1doc.txt; cp doc.txt expected; ln -s precious doc.txt.bak")
               .arg(changeSet)
        << words("-i --backup=.bak doc.txt") << 0 << QString()
        << QStringLiteral("[ \"$(cat precious)\" = KEEP ] && [ ! -L doc.txt.bak ] && [ \"$(cat doc.txt)\" = a ]"
                          " && cmp -s doc.txt.bak expected && ") + noTemporary
        << QString();
    QTest::newRow("backup of -o over a dangling link")
        << QStringLiteral("%1out; cp out expected; printf 'b\\n' > in; ln -s nowhere out.bak").arg(changeSet)
        << words("-o out --backup=.bak in") << 0 << QString()
        << QStringLiteral("[ ! -e nowhere ] && [ ! -L out.bak ] && cmp -s out.bak expected") << QString();

    // Named twice, or in a folder and by name: with two jobs both would read the old
    // text, and the second backup would hold the first one's new text.
    QTest::newRow("files named twice")
        << QStringLiteral("for i in 1 2 3 4 5 6 7 8 9; do %1a$i; cp a$i b$i; done").arg(changeSet)
        << words("-i -j 2 --backup=.bak a1 a1 a2 a2 a3 a3 a4 a4 a5 a5 a6 a6 a7 a7 a8 a8 a9 a9")
        << 0 << QString()
        << QStringLiteral("for i in 1 2 3 4 5 6 7 8 9; do cmp -s a$i.bak b$i || exit 1; done") << QString();
    QTest::newRow("a folder and a file in it")
        << QStringLiteral("mkdir d; for i in 1 2 3 4 5 6 7 8 9; do %1d/a$i; cp d/a$i b$i; done").arg(changeSet)
        << words("-i -j 2 --backup=.bak d d/a1 d/a5 d/a9") << 0 << QString()
        << QStringLiteral("for i in 1 2 3 4 5 6 7 8 9; do cmp -s d/a$i.bak b$i || exit 1; done") << QString();

    QTest::newRow("access control list kept")
        << QStringLiteral("%1f; chmod 640 f; setfacl -m u:nobody:rw,g::--- f && getfacl -p f > acl").arg(changeSet)
        << words("-i --backup=.b f") << 0 << QString()
        << QStringLiteral("getfacl -p f | cmp -s - acl && getfacl -p f.b | sed 's/^# file: f.b/# file: f/' | cmp -s - acl")
        << QString();
    QTest::newRow("access control list of -o's target kept")
        << QStringLiteral("printf 'x\\n' > out; setfacl -m u:nobody:rw,g::--- out && getfacl -p out > acl; %1in")
               .arg(changeSet)
        << words("-o out in") << 0 << QString() << QStringLiteral("getfacl -p out | cmp -s - acl")
        << QString();
    QTest::newRow("user attributes kept")
        << QStringLiteral("%1f; setfattr -n user.origin -v scanner f").arg(changeSet)
        << words("-i f") << 0 << QString()
        << QStringLiteral("[ \"$(getfattr --only-values -n user.origin f)\" = scanner ]") << QString();

    QTest::newRow("hard links named once")
        << QStringLiteral("%1h; ln h h2; ln h h3").arg(changeSet) << words("-i h h2 h3") << 0
        << QStringLiteral("^morvik-convert: 'h' had 3 links; this name now has its own file\n$")
        << QStringLiteral("[ \"$(cat h)\" = a ] && cmp -s h2 h3") << QString();

    QTest::newRow("temporary file of a killed run")
        << QStringLiteral("mkdir d; %1d/.a.txt.morvik-Ab12Cd; %1d/b.txt; cp d/.a.txt.morvik-Ab12Cd kept").arg(changeSet)
        << words("-i -v d") << 0
        << QStringLiteral("skipped 'd/.a.txt.morvik-Ab12Cd': a temporary file of morvik-convert\n")
        << QStringLiteral("cmp -s d/.a.txt.morvik-Ab12Cd kept") << QString();

    QTest::newRow("append-only folder")
        << QStringLiteral("mkdir ap; %1ap/x; cp ap/x kept; chattr +a ap").arg(changeSet) << words("-i ap/x")
        << 3 << QStringLiteral("cannot rewrite 'ap/x': its directory is append-only or immutable\n")
        << QStringLiteral("[ \"$(ls -A ap)\" = x ] && cmp -s ap/x kept") << QStringLiteral("chattr -a ap");
    QTest::newRow("backup that cannot be made")
        << QStringLiteral("%1f; cp f kept; mkdir f.bak; touch f.bak/x").arg(changeSet)
        << words("-i --backup=.bak f") << 3
        << QStringLiteral("cannot write the backup 'f.bak': [^\n]+; 'f' is left as it was\n")
        << QStringLiteral("cmp -s f kept && ") + noTemporary << QString();

    QTest::newRow("-o onto a dangling link")
        << QStringLiteral("ln -s nowhere out; %1in").arg(changeSet) << words("-o out in") << 3
        << QStringLiteral("cannot write 'out': a symbolic link to a missing file\n")
        << QStringLiteral("[ -L out ] && [ ! -e nowhere ] && ") + noTemporary << QString();
    QTest::newRow("-o onto a looping link")
        << QStringLiteral("ln -s loop out; ln -s out loop; %1in").arg(changeSet) << words("-o out in") << 3
        << QStringLiteral("cannot write 'out': ") << QStringLiteral("[ -L out ] && ") + noTemporary << QString();

    QTest::newRow("read-only file left")
        << QStringLiteral("%1ro; cp ro kept; chmod 444 ro").arg(changeSet) << words("-i ro") << 1
        << QStringLiteral("'ro' is read-only; left as it is \\(--force replaces it\\)\n")
        << QStringLiteral("cmp -s ro kept") << QString();
    QTest::newRow("read-only file with --force")
        << QStringLiteral("%1ro; chmod 444 ro").arg(changeSet) << words("-i --force ro") << 0 << QString()
        << QStringLiteral("[ \"$(cat ro)\" = a ] && [ \"$(stat -c %a ro)\" = 444 ]") << QString();
    QTest::newRow("read-only -o target left")
        << QStringLiteral("printf 'x\\n' > out; chmod 444 out; %1in").arg(changeSet) << words("-o out in")
        << 1 << QStringLiteral("cannot write 'out': the file is read-only") << QStringLiteral("[ \"$(cat out)\" = x ]")
        << QString();
}

void TestRewriteSafety::cases()
{
    QFETCH(QString, setUp);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, errors);
    QFETCH(QString, afterwards);
    QFETCH(QString, cleanUp);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // ACLs, attributes and append-only folders need a file system that has them.
    if (!shell(folder.path(), setUp)) {
        shell(folder.path(), cleanUp);
        QSKIP("this machine cannot set the case up");
    }
    QProcess process;
    process.setWorkingDirectory(folder.path());
    process.start(program(), QStringList{QStringLiteral("--to-half")} + arguments);
    QVERIFY(process.waitForStarted());
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(60000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    const bool fine = shell(folder.path(), afterwards);
    shell(folder.path(), cleanUp);
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == status, qPrintable(err));
    if (errors.isEmpty())
        QVERIFY2(err.isEmpty(), qPrintable(err));
    else
        QVERIFY2(QRegularExpression(errors).match(err).hasMatch(), qPrintable(err));
    QVERIFY2(fine, qPrintable(afterwards));
}

// -o onto its own input: text appended to it while the run reads its inputs is kept,
// and nothing replaces it.
void TestRewriteSafety::outputChangedWhileReadingInputs()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString out = folder.filePath(QStringLiteral("out"));
    QVERIFY(shell(folder.path(), QStringLiteral("printf '\\357\\275\\201\\n' > out")));
    QProcess process;
    process.setWorkingDirectory(folder.path());
    process.start(program(), {QStringLiteral("--to-half"), QStringLiteral("-o"), QStringLiteral("out"),
                              QStringLiteral("out"), QStringLiteral("-")});
    QVERIFY(process.waitForStarted());
    // The run has opened its temporary file once one is there; it then waits for
    // standard input.
    QTRY_VERIFY_WITH_TIMEOUT(!QDir(folder.path()).entryList({QStringLiteral(".out.morvik-*")}, QDir::Hidden | QDir::Files).isEmpty(),
                             30000);
    QVERIFY(shell(folder.path(), QStringLiteral("printf 'appended\\n' >> out")));
    process.write("b\n");
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(60000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitCode(), 1);
    QVERIFY2(err.contains(QStringLiteral("'out' changed while it was being rewritten; left as it is")), qPrintable(err));
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("\xEF\xBD\x81\nappended\n"));
    QVERIFY(QDir(folder.path()).entryList({QStringLiteral(".out.morvik-*")}, QDir::Hidden | QDir::Files).isEmpty());
}

QTEST_GUILESS_MAIN(TestRewriteSafety)
#include "tst_rewritesafety.moc"
