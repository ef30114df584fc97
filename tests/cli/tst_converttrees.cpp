#include "testfiles.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

// morvik-convert over trees: the same output whatever the number of jobs, a clean end
// on a signal, owners kept, and encodings in checks and walks.

namespace {

using morvik::test::readFile;
using morvik::test::utf8;
using morvik::test::writeFile;

const QString program = QStringLiteral(MORVIK_CONVERT_PATH);
constexpr uid_t nobody = 65534;

struct Run {
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QByteArray out;
    QByteArray err;
};

// Runs the program in a folder; asNobody runs it as user and group 65534 (root only).
Run run(const QString &folder, const QStringList &arguments, bool asNobody = false)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    if (asNobody) {
        process.setChildProcessModifier([] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                ::_exit(99);
        });
    }
    process.start(program, arguments);
    if (!process.waitForStarted())
        qFatal("cannot start %s", qPrintable(program));
    process.closeWriteChannel();
    if (!process.waitForFinished(120000))
        qFatal("morvik-convert did not finish");
    return {process.exitCode(), process.exitStatus(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// A tree with files that change (of many sizes, so that jobs end out of order), a
// clean one, errors, an unreadable file, binary files, links and hidden folders.
void makeTree(const QString &root)
{
    for (int i = 0; i < 40; ++i) {
        const QByteArray line = utf8(u"Ｆｕｌｌ　ｗｉｄｔｈ，１．５　ｈｔｔｐ：／／ｘ．ｏｒｇ www.x.org 2.5 ~\n");
        writeFile(QStringLiteral("%1/a/file-%2.txt").arg(root).arg(i, 2, 10, QLatin1Char('0')),
                  line.repeated(1 + (i * 7919) % 97 * (i % 5 == 0 ? 40 : 1)));
    }
    writeFile(root + QStringLiteral("/a/clean.txt"), "nothing to change here\n");
    writeFile(root + QStringLiteral("/b/binary.bin"), QByteArray("\x01\x02\x00\x03", 4) + utf8(u"ＡＢ"));
    writeFile(root + QStringLiteral("/b/unreadable.txt"), utf8(u"ＡＢ\n"));
    QFile::setPermissions(root + QStringLiteral("/b/unreadable.txt"), QFileDevice::Permissions());
    writeFile(root + QStringLiteral("/b/latin1.txt"), "caf\xe9 \xe0 la cr\xe8me ABC\n");
    writeFile(root + QStringLiteral("/b/utf16.txt"), QByteArray("\xff\xfe\x21\xff\x0a\x00", 6));
    writeFile(root + QStringLiteral("/c/deep/er/most.txt"), utf8(u"深いＦＩＬＥ\n"));
    writeFile(root + QStringLiteral("/.hidden/skipped.txt"), utf8(u"ＡＢ\n"));
    QFile::link(QStringLiteral("../a/file-01.txt"), root + QStringLiteral("/b/link-to-file.txt"));
    QFile::link(QStringLiteral("../a"), root + QStringLiteral("/b/link-to-folder"));
    QFile::link(QStringLiteral("missing.txt"), root + QStringLiteral("/b/dangling.txt"));
}

// Every entry below root with its type, permission bits and content, in order.
QByteArray listing(const QString &root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QString entry = path.mid(root.size()) + QLatin1Char(' ') + QString::number(int(info.permissions()), 16);
        if (info.isSymLink())
            entry += QStringLiteral(" -> ") + info.symLinkTarget().mid(root.size());
        else if (info.isFile())
            entry += QLatin1Char(' ') + QString::fromLatin1(readFile(path).toHex().left(64)) + QLatin1Char(' ')
                     + QString::number(info.size());
        entries << entry;
    }
    entries.sort();
    return entries.join(QLatin1Char('\n')).toUtf8();
}

// Folders and files that the user 65534 may read and write, but for the unreadable file.
void openToAll(const QString &root)
{
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    ::chmod(QFile::encodeName(root).constData(), 0777);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.endsWith(QStringLiteral("unreadable.txt")))
            ::chmod(QFile::encodeName(path).constData(), QFileInfo(path).isDir() ? 0777 : 0666);
    }
}

QStringList temporaryFiles(const QString &root)
{
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(QStringLiteral(".morvik-")))
            found << path;
    }
    return found;
}

} // namespace

class TestConvertTrees : public QObject
{
    Q_OBJECT

private slots:
    void sameOutputWhateverTheJobs_data();
    void sameOutputWhateverTheJobs();
    void signalDuringRewrite();
    void ownerKept_data();
    void ownerKept();
    void encodingsInChecks_data();
    void encodingsInChecks();
    void markdownBesideText();
};

void TestConvertTrees::sameOutputWhateverTheJobs_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    const QString tree = QStringLiteral("tree");
    const QString half = QStringLiteral("--to-half");
    const QString full = QStringLiteral("--to-full");
    const QString check = QStringLiteral("--check");
    const QString inPlace = QStringLiteral("-i");
    QTest::newRow("check") << QStringList{half, check, tree} << 5;
    QTest::newRow("check as JSON") << QStringList{half, check, QStringLiteral("--format=json"), tree} << 5;
    QTest::newRow("check with protection") << QStringList{full, check, QStringLiteral("--protect=numbers,urls"), tree} << 5;
    QTest::newRow("check trees, files, links and a missing file")
        << QStringList{half, check, QStringLiteral("tree/a"), QStringLiteral("missing.txt"), QStringLiteral("tree/b/link-to-file.txt"),
                       QStringLiteral("tree/b/dangling.txt"), tree}
        << 5;
    QTest::newRow("check in an encoding") << QStringList{full, check, QStringLiteral("--encoding=SHIFT_JIS"), tree} << 5;
    QTest::newRow("rewrite") << QStringList{half, inPlace, tree} << 1;
    QTest::newRow("rewrite with protection and backups")
        << QStringList{full, inPlace, QStringLiteral("--protect=numbers"), QStringLiteral("--backup=.orig"), tree} << 1;
    QTest::newRow("rewrite in an encoding") << QStringList{full, inPlace, QStringLiteral("--encoding=SHIFT_JIS"), tree} << 1;
    QTest::newRow("check in each file's encoding, listing files")
        << QStringList{half, check, QStringLiteral("--encoding=auto"), QStringLiteral("-l"), tree} << 5;
    QTest::newRow("check counting, with hidden and ignored files")
        << QStringList{half, check, QStringLiteral("--count"), QStringLiteral("--hidden"), QStringLiteral("--no-ignore"), tree} << 5;
    QTest::newRow("diff") << QStringList{half, QStringLiteral("--diff"), QStringLiteral("--exclude=*.jpg"), tree} << 5;
    QTest::newRow("verbose rewrite with a filter")
        << QStringList{half, inPlace, QStringLiteral("-v"), QStringLiteral("--include=*.txt"), tree} << 1;
}

// Where root may read every file, the program runs as another user, so that the
// unreadable file cannot be read.
void TestConvertTrees::sameOutputWhateverTheJobs()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    const bool asNobody = ::geteuid() == 0;
    Run runs[2];
    QByteArray trees[2];
    const char *jobs[2] = {"1", "4"};
    for (int k = 0; k < 2; ++k) {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        makeTree(folder.filePath(QStringLiteral("tree")));
        if (asNobody)
            openToAll(folder.path());
        runs[k] = run(folder.path(), arguments + QStringList{QStringLiteral("-j"), QString::fromLatin1(jobs[k])}, asNobody);
        trees[k] = listing(folder.filePath(QStringLiteral("tree")));
        QVERIFY(temporaryFiles(folder.path()).isEmpty());
    }
    QCOMPARE(runs[0].exitStatus, QProcess::NormalExit);
    QCOMPARE(runs[1].exitStatus, QProcess::NormalExit);
    if (asNobody)
        QCOMPARE(runs[0].exitCode, exitCode);
    QCOMPARE(runs[1].exitCode, runs[0].exitCode);
    QCOMPARE(runs[1].out, runs[0].out);
    QCOMPARE(runs[1].err, runs[0].err);
    QCOMPARE(trees[1], trees[0]);
    // The tree gave the run something to do and something to report.
    QVERIFY(!runs[0].err.isEmpty());
    if (asNobody)
        QVERIFY2(runs[0].err.contains("unreadable.txt': Permission denied"), runs[0].err.constData());
}

// SIGTERM in the middle of rewriting a tree: every file is whole, old or new, as many
// are new as the message says, and no temporary file is left.
void TestConvertTrees::signalDuringRewrite()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QByteArray original = QByteArray("Half-width text, to become full-width. 1.5\n").repeated(12'000);
    const QByteArray converted = [&] {
        QTemporaryDir scratch;
        writeFile(scratch.filePath(QStringLiteral("x")), original);
        return run(scratch.path(), {QStringLiteral("--to-full"), QStringLiteral("x")}).out;
    }();
    const int count = 300;
    for (int i = 0; i < count; ++i)
        writeFile(folder.filePath(QStringLiteral("tree/%1/f%2.txt").arg(i % 7).arg(i)), original);

    QProcess process;
    process.setWorkingDirectory(folder.path());
    process.start(program, {QStringLiteral("--to-full"), QStringLiteral("-i"), QStringLiteral("-j2"), QStringLiteral("tree")});
    QVERIFY(process.waitForStarted());
    // Waits until some file is new, then stops the run.
    QElapsedTimer timer;
    timer.start();
    bool someNew = false;
    while (!someNew && timer.elapsed() < 60000 && process.state() == QProcess::Running) {
        QDirIterator it(folder.filePath(QStringLiteral("tree")), {QStringLiteral("*.txt")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (!someNew && it.hasNext())
            someNew = QFileInfo(it.next()).size() == converted.size();
    }
    ::kill(pid_t(process.processId()), SIGTERM);
    QVERIFY(process.waitForFinished(60000));
    if (!someNew)
        QSKIP("the rewrite ended before the signal came");
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    const QByteArray err = process.readAllStandardError();
    if (process.exitCode() == 0)
        QSKIP("the rewrite ended before the signal came");
    QCOMPARE(process.exitCode(), 128 + SIGTERM);

    const QRegularExpression message(QStringLiteral(
        "^morvik-convert: stopped by SIGTERM after rewriting (\\d+) files?; every other file is left as it was\n$"));
    const QRegularExpressionMatch match = message.match(QString::fromUtf8(err));
    QVERIFY2(match.hasMatch(), err.constData());
    int newFiles = 0;
    for (int i = 0; i < count; ++i) {
        const QByteArray now = readFile(folder.filePath(QStringLiteral("tree/%1/f%2.txt").arg(i % 7).arg(i)));
        QVERIFY2(now == original || now == converted, "a file holds a mix of old and new text");
        newFiles += now == converted;
    }
    QCOMPARE(newFiles, match.captured(1).toInt());
    QVERIFY(newFiles < count);
    QCOMPARE(temporaryFiles(folder.path()), QStringList());
}

void TestConvertTrees::ownerKept_data()
{
    QTest::addColumn<bool>("asNobody");
    QTest::newRow("root keeps another user's owner and group") << false;
    QTest::newRow("a user who may not keep them is told so") << true;
}

void TestConvertTrees::ownerKept()
{
    QFETCH(bool, asNobody);
    if (::geteuid() != 0)
        QSKIP("giving a file another owner needs root, and this test does not run as root");
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    ::chmod(QFile::encodeName(folder.path()).constData(), 0777);
    const QString file = folder.filePath(QStringLiteral("owned.txt"));
    writeFile(file, utf8(u"ＡＢＣ\n"));
    const QByteArray name = QFile::encodeName(file);
    // Root's file for the user 65534; the user 65534's file for root.
    const uid_t owner = asNobody ? 0 : nobody;
    QCOMPARE(::chown(name.constData(), owner, owner), 0);
    QCOMPARE(::chmod(name.constData(), 0646), 0);

    const Run result = run(folder.path(), {QStringLiteral("--to-half"), QStringLiteral("-i"), QStringLiteral("owned.txt")}, asNobody);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(readFile(file), QByteArray("ABC\n"));
    struct stat st {};
    QCOMPARE(::stat(name.constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 07777), 0646);
    if (asNobody) {
        QCOMPARE(st.st_uid, nobody);
        QCOMPARE(result.err,
                 QByteArray("morvik-convert: warning: 'owned.txt' is rewritten, but its owner and group could not be kept\n"));
    } else {
        QCOMPARE(st.st_uid, nobody);
        QCOMPARE(st.st_gid, gid_t(nobody));
        QCOMPARE(result.err, QByteArray());
    }
}

void TestConvertTrees::encodingsInChecks_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("error");

    QTest::newRow("a character the encoding cannot hold is an error at its place")
        << QStringList{QStringLiteral("--to-full"), QStringLiteral("--check"), QStringLiteral("--encoding=SHIFT_JIS"), QStringLiteral("sjis.txt")}
        << 5 << utf8(u"sjis.txt:1:1: U+0061 'a' -> 'ａ'\n")
        << utf8(u"morvik-convert: cannot convert 'sjis.txt': line 1, column 2: U+FF0D '－' cannot be written in SHIFT_JIS\n"
                u"morvik-convert: 1 character would change in 1 of 1 file\n");
    QTest::newRow("UTF-16 without a mark is walked when named")
        << QStringList{QStringLiteral("--to-half"), QStringLiteral("--check"), QStringLiteral("--encoding=UTF-16LE"), QStringLiteral("wide")}
        << 1 << utf8(u"wide/le.txt:1:2: U+FF01 '！' -> '!'\n")
        << QByteArray("morvik-convert: 1 character would change in 1 of 1 file\n");
    QTest::newRow("UTF-16 without a mark is binary otherwise")
        << QStringList{QStringLiteral("--to-half"), QStringLiteral("--check"), QStringLiteral("wide")} << 0 << QByteArray()
        << QByteArray("morvik-convert: nothing would change in 0 files\nmorvik-convert: skipped 1 file: 1 binary\n");
}

void TestConvertTrees::encodingsInChecks()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, error);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    writeFile(folder.filePath(QStringLiteral("sjis.txt")), "a-\n");
    writeFile(folder.filePath(QStringLiteral("wide/le.txt")), QByteArray("x\0\x01\xff\n\0", 6));
    const Run result = run(folder.path(), arguments);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.out, output);
    QCOMPARE(result.err, error);
    QCOMPARE(result.exitCode, exitCode);
}

// --syntax=auto in a walk: Markdown files by their names, in their encodings, beside
// text files; the check lists exactly what -i then changes.
void TestConvertTrees::markdownBesideText()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const auto put = [&](const char *name, const QByteArray &bytes) {
        writeFile(folder.filePath(QStringLiteral("docs/") + QLatin1String(name)), bytes);
    };
    put("guide.md", utf8(u"# Ｔｉｔｌｅ\n\n`ｃｏｄｅ` ＊重要＊ ＡＢ\n"));
    put("notes.txt", utf8(u"# Ｔｉｔｌｅ\n`ｃｏｄｅ`\n"));
    put("sub/readme.markdown", utf8(u"---\nｔ: Ａ\n---\n| Ａ｜Ｂ | Ｃ |\n|---|---|\n"));
    put("sub/wide.md", QByteArray("\xff\xfe#\0 \0!\xff\n\0", 10));

    const QStringList check{QStringLiteral("--to-half"), QStringLiteral("--check"), QStringLiteral("--syntax=auto"),
                            QStringLiteral("-j"), QStringLiteral("3"), QStringLiteral("docs")};
    const Run before = run(folder.path(), check);
    QCOMPARE(before.out, utf8(u"docs/guide.md:1:3: U+FF34 'Ｔ' -> 'T'\n"
                              u"docs/guide.md:1:4: U+FF49 'ｉ' -> 'i'\n"
                              u"docs/guide.md:1:5: U+FF54 'ｔ' -> 't'\n"
                              u"docs/guide.md:1:6: U+FF4C 'ｌ' -> 'l'\n"
                              u"docs/guide.md:1:7: U+FF45 'ｅ' -> 'e'\n"
                              u"docs/guide.md:3:13: U+FF21 'Ａ' -> 'A'\n"
                              u"docs/guide.md:3:14: U+FF22 'Ｂ' -> 'B'\n"
                              u"docs/notes.txt:1:3: U+FF34 'Ｔ' -> 'T'\n"
                              u"docs/notes.txt:1:4: U+FF49 'ｉ' -> 'i'\n"
                              u"docs/notes.txt:1:5: U+FF54 'ｔ' -> 't'\n"
                              u"docs/notes.txt:1:6: U+FF4C 'ｌ' -> 'l'\n"
                              u"docs/notes.txt:1:7: U+FF45 'ｅ' -> 'e'\n"
                              u"docs/notes.txt:2:2: U+FF43 'ｃ' -> 'c'\n"
                              u"docs/notes.txt:2:3: U+FF4F 'ｏ' -> 'o'\n"
                              u"docs/notes.txt:2:4: U+FF44 'ｄ' -> 'd'\n"
                              u"docs/notes.txt:2:5: U+FF45 'ｅ' -> 'e'\n"
                              u"docs/sub/readme.markdown:4:3: U+FF21 'Ａ' -> 'A'\n"
                              u"docs/sub/readme.markdown:4:5: U+FF22 'Ｂ' -> 'B'\n"
                              u"docs/sub/readme.markdown:4:9: U+FF23 'Ｃ' -> 'C'\n"
                              u"docs/sub/wide.md:1:3: U+FF21 'Ａ' -> 'A'\n"));
    QCOMPARE(before.exitCode, 1);

    const Run rewrite = run(folder.path(), {QStringLiteral("--to-half"), QStringLiteral("-i"), QStringLiteral("--syntax=auto"),
                                            QStringLiteral("docs")});
    QCOMPARE(rewrite.exitCode, 0);
    QCOMPARE(readFile(folder.filePath(QStringLiteral("docs/guide.md"))), utf8(u"# Title\n\n`ｃｏｄｅ` ＊重要＊ AB\n"));
    QCOMPARE(readFile(folder.filePath(QStringLiteral("docs/notes.txt"))), utf8(u"# Title\n`code`\n"));
    QCOMPARE(readFile(folder.filePath(QStringLiteral("docs/sub/readme.markdown"))),
             utf8(u"---\nｔ: Ａ\n---\n| A｜B | C |\n|---|---|\n"));
    QCOMPARE(readFile(folder.filePath(QStringLiteral("docs/sub/wide.md"))), QByteArray("\xff\xfe#\0 \0A\0\n\0", 10));
    const Run after = run(folder.path(), check);
    QCOMPARE(after.out, QByteArray());
    QCOMPARE(after.exitCode, 0);
}

QTEST_GUILESS_MAIN(TestConvertTrees)
#include "tst_converttrees.moc"
