#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

// morvik-convert on a real tree in a git work tree: which files a walk takes and why it
// leaves the others out, that only text is rewritten and backups are not converted, and
// the reports: --verbose, --diff, -l, --count, JSON and the messages.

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

// Runs in folder, with a home of its own so that the user's git settings play no part.
Result run(const QString &folder, const QString &home, const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    if (!process.waitForStarted())
        qFatal("cannot start %s", qPrintable(program));
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000))
        qFatal("morvik-convert did not finish");
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

const QByteArray fullA = utf8(u"Ａ\n");
// Text metadata, then compressed data in which some bytes happen to be valid UTF-8.
const QByteArray pdfLike = QByteArray("%PDF-1.4\n%") + utf8(u"Ａ") + "\n1 0 obj << /Length 9 >> stream\n\xef\xbc\xa1\x80\x81\x02\xff\n";

} // namespace

class TestWalkReports : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void walkDecisions_data();
    void walkDecisions();
    void onlyTextIsRewritten();
    void namedNotTextAlike_data();
    void namedNotTextAlike();
    void backupsAreNotConverted();
    void reports_data();
    void reports();
    void diffMatchesDiffU();
    void jsonNameNotUtf8();

private:
    QTemporaryDir m_dir;
    QString m_home;
    QString m_tree;
};

void TestWalkReports::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_home = m_dir.filePath(QStringLiteral("home"));
    writeFile(m_home + QStringLiteral("/.config/git/ignore"), "global.tmp\n");
    writeFile(m_home + QStringLiteral("/.gitconfig"),
              "[core]\n\texcludesFile = " + QFile::encodeName(m_home) + "/.config/git/ignore\n");
}

// A fresh tree for every test: the rewrites change it.
void TestWalkReports::init()
{
    m_tree = m_dir.filePath(QStringLiteral("tree"));
    QDir(m_tree).removeRecursively();
    QVERIFY(QDir().mkpath(m_tree));
    QProcess git;
    git.setWorkingDirectory(m_tree);
    git.start(QStringLiteral("git"), {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral(".")});
    QVERIFY(git.waitForFinished() && git.exitCode() == 0);
    const auto put = [this](const char *name, const QByteArray &bytes) {
        writeFile(m_tree + QLatin1Char('/') + QString::fromUtf8(name), bytes);
    };
    put(".gitignore", "ignored-dir/\n*.log\n");
    put(".git/info/exclude", "info-excluded.txt\n");
    put("a.txt", fullA);
    put("doc.pdf", pdfLike);
    put("image.bin", QByteArray("\x89PNG\0\0", 6) + fullA);
    put("ignored-dir/x.txt", fullA);
    put("app.log", fullA);
    put("info-excluded.txt", fullA);
    put("global.tmp", fullA);
    put(".hidden/h.txt", fullA);
    put(".dotfile", fullA);
    put("sub/b.txt", fullA);
    put("sub/b.txt.bak", fullA);
    put("vendor/lib.min.js", fullA);
}

void TestWalkReports::walkDecisions_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("listed");  // what -l prints, in order
    QTest::addColumn<QString>("summary"); // the skip line, empty for none

    QTest::newRow("git's rules, dot-directories, binary and not text")
        << QStringList{}
        << QByteArray("./.dotfile\n./a.txt\n./sub/b.txt\n./sub/b.txt.bak\n./vendor/lib.min.js\n")
        << QStringLiteral("skipped 7 files: 1 binary, 1 not text, 4 ignored, 1 hidden");
    QTest::newRow("no-ignore takes what git ignores")
        << QStringList{QStringLiteral("--no-ignore")}
        << QByteArray("./.dotfile\n./a.txt\n./app.log\n./global.tmp\n./ignored-dir/x.txt\n./info-excluded.txt\n"
                      "./sub/b.txt\n./sub/b.txt.bak\n./vendor/lib.min.js\n")
        << QStringLiteral("skipped 3 files: 1 binary, 1 not text, 1 hidden");
    QTest::newRow("hidden takes dot-directories, never .git")
        << QStringList{QStringLiteral("--hidden")}
        << QByteArray("./.dotfile\n./.hidden/h.txt\n./a.txt\n./sub/b.txt\n./sub/b.txt.bak\n./vendor/lib.min.js\n")
        << QStringLiteral("skipped 6 files: 1 binary, 1 not text, 4 ignored");
    QTest::newRow("exclude a name anywhere and a directory")
        << QStringList{QStringLiteral("--exclude=*.min.js"), QStringLiteral("--exclude"), QStringLiteral("sub/**")}
        << QByteArray("./.dotfile\n./a.txt\n")
        << QStringLiteral("skipped 9 files: 1 binary, 1 not text, 4 ignored, 1 hidden, 2 excluded");
    QTest::newRow("include with a double star")
        << QStringList{QStringLiteral("--include=**/*.txt")}
        << QByteArray("./a.txt\n./sub/b.txt\n")
        << QStringLiteral("skipped 11 files: 4 ignored, 1 hidden, 6 excluded");
}

void TestWalkReports::walkDecisions()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, listed);
    QFETCH(QString, summary);
    const Result result = run(m_tree, m_home, QStringList{QStringLiteral("--to-half"), QStringLiteral("--check"), QStringLiteral("-l")}
                                                  + options + QStringList{QStringLiteral(".")});
    QCOMPARE(result.out, listed);
    QCOMPARE(result.exitCode, 1);
    const QStringList lines = QString::fromUtf8(result.err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.last(), QStringLiteral("morvik-convert: ") + summary);
}

void TestWalkReports::onlyTextIsRewritten()
{
    // Named, the file is refused with one line and status 1, and left as it was.
    const Result named = run(m_tree, m_home, {QStringLiteral("--to-half"), QStringLiteral("-i"), QStringLiteral("doc.pdf"), QStringLiteral("a.txt")});
    QCOMPARE(named.exitCode, 1);
    QCOMPARE(named.err, QByteArray("morvik-convert: 'doc.pdf' is not text, so it is left as it was: the bytes at offset "
                                   "48 are not valid UTF-8\n"));
    QCOMPARE(readFile(m_tree + QStringLiteral("/doc.pdf")), pdfLike);
    QCOMPARE(readFile(m_tree + QStringLiteral("/a.txt")), QByteArray("A\n"));

    const Result output = run(m_tree, m_home, {QStringLiteral("--to-half"), QStringLiteral("doc.pdf"), QStringLiteral("-o"), QStringLiteral("out.pdf")});
    QCOMPARE(output.exitCode, 1);
    QVERIFY(!QFile::exists(m_tree + QStringLiteral("/out.pdf")));

    // In a walk, it is skipped and counted; -v names it.
    const Result walked = run(m_tree, m_home, {QStringLiteral("--to-half"), QStringLiteral("-i"), QStringLiteral("-v"), QStringLiteral(".")});
    QCOMPARE(walked.exitCode, 0);
    QVERIFY2(walked.err.contains("skipped './doc.pdf': not text\n"), walked.err.constData());
    QVERIFY2(walked.err.contains("rewrote './sub/b.txt'\n"), walked.err.constData());
    QVERIFY2(walked.err.contains("skipped 7 files: 1 binary, 1 not text, 4 ignored, 1 hidden\n"), walked.err.constData());
    QCOMPARE(readFile(m_tree + QStringLiteral("/doc.pdf")), pdfLike);
    QCOMPARE(readFile(m_tree + QStringLiteral("/sub/b.txt")), QByteArray("A\n"));
    QCOMPARE(readFile(m_tree + QStringLiteral("/app.log")), fullA);

    // --diff skips it in a walk too, and shows the rest.
    writeFile(m_tree + QStringLiteral("/a.txt"), fullA);
    const Result diff = run(m_tree, m_home, {QStringLiteral("--to-half"), QStringLiteral("--diff"), QStringLiteral(".")});
    QCOMPARE(diff.exitCode, 1);
    QCOMPARE(diff.out, QByteArray("--- ./a.txt\n+++ ./a.txt\n@@ -1 +1 @@\n-") + fullA + "+A\n");
    QVERIFY2(diff.err.contains("1 not text"), diff.err.constData());

    // The plain filter still passes what is not UTF-8 through.
    const Result filter = run(m_tree, m_home, {QStringLiteral("--to-half"), QStringLiteral("doc.pdf")});
    QCOMPARE(filter.exitCode, 0);
    QCOMPARE(filter.out.size(), pdfLike.size() - 4);
}

void TestWalkReports::namedNotTextAlike_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("summary"); // the line after the refusal, if any

    QTest::newRow("rewrite") << QStringList{QStringLiteral("-i")} << QByteArray();
    QTest::newRow("check") << QStringList{QStringLiteral("--check")} << QByteArray("nothing would change in 1 file\n");
    QTest::newRow("check in JSON")
        << QStringList{QStringLiteral("--check"), QStringLiteral("--format=json")} << QByteArray("nothing would change in 1 file\n");
    QTest::newRow("check, names only")
        << QStringList{QStringLiteral("--check"), QStringLiteral("-l")} << QByteArray("nothing would change in 1 file\n");
    QTest::newRow("check, counts") << QStringList{QStringLiteral("--check"), QStringLiteral("--count")}
                                   << QByteArray("nothing would change in 1 file\n");
    QTest::newRow("diff") << QStringList{QStringLiteral("--diff")} << QByteArray("0 of 1 file would change\n");
    QTest::newRow("check with two jobs")
        << QStringList{QStringLiteral("--check"), QStringLiteral("-j2")} << QByteArray("nothing would change in 1 file\n");
}

// A named file that is not text gets the same answer in every mode: no report, one line
// saying so, status 1, the file as it was.
void TestWalkReports::namedNotTextAlike()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, summary);
    const Result result =
        run(m_tree, m_home, QStringList{QStringLiteral("--to-half")} + options + QStringList{QStringLiteral("doc.pdf")});
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(result.err, "morvik-convert: 'doc.pdf' is not text, so it is left as it was: the bytes at offset 48 are "
                         "not valid UTF-8\n"
                             + (summary.isEmpty() ? QByteArray() : "morvik-convert: " + summary));
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(readFile(m_tree + QStringLiteral("/doc.pdf")), pdfLike);
}

void TestWalkReports::backupsAreNotConverted()
{
    const QString file = m_tree + QStringLiteral("/sub/b.txt");
    for (int round = 0; round < 2; ++round) {
        const Result result = run(m_tree, m_home, {QStringLiteral("--to-half"), QStringLiteral("-i"), QStringLiteral("--backup=.orig"), QStringLiteral("sub")});
        QCOMPARE(result.exitCode, 0);
        writeFile(file, fullA); // changed again between the runs
    }
    QCOMPARE(readFile(file + QStringLiteral(".orig")), fullA);
    QVERIFY(!QFile::exists(file + QStringLiteral(".orig.orig")));
}

void TestWalkReports::reports_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("error"); // a part of standard error

    const QByteArray none;
    QTest::newRow("count per file")
        << QStringList{QStringLiteral("--to-half"), QStringLiteral("--check"), QStringLiteral("--count"), QStringLiteral("a.txt"), QStringLiteral("sub/b.txt")}
        << none << 1 << QByteArray("a.txt:1\nsub/b.txt:1\n") << QByteArray("2 characters would change in 2 of 2 files");
    QTest::newRow("count and list together")
        << QStringList{QStringLiteral("--to-half"), QStringLiteral("--check"), QStringLiteral("--count"), QStringLiteral("-l")}
        << none << 2 << none << QByteArray("cannot be combined");
    QTest::newRow("list without check") << QStringList{QStringLiteral("--to-half"), QStringLiteral("-l"), QStringLiteral("a.txt")}
                                        << none << 2 << none << QByteArray("'--files-with-changes' works only with --check");
    QTest::newRow("columns in bytes")
        << QStringList{QStringLiteral("--to-half"), QStringLiteral("--check"), QStringLiteral("--columns=bytes")}
        << utf8(u"中ａ") << 1 << QByteArray("-:1:4: U+FF41") << none;
    QTest::newRow("columns in display cells")
        << QStringList{QStringLiteral("--to-half"), QStringLiteral("--check"), QStringLiteral("--columns=display")}
        << utf8(u"中\tａ") << 1 << QByteArray("-:1:9: U+FF41") << none;
    // A byte column is where an editor that holds the line in UTF-8 finds it; the offset
    // is the file's.
    QTest::newRow("byte columns of another encoding count UTF-8, offsets the file")
        << QStringList{QStringLiteral("--to-half"), QStringLiteral("--check"), QStringLiteral("--columns=bytes"),
                       QStringLiteral("--encoding=GBK"), QStringLiteral("--format=json")}
        << QByteArray("\xd6\xd0\xce\xc4\xa3\xac") << 1 << QByteArray("{\"file\":\"-\",\"line\":1,\"column\":7,\"byte\":4,") << none;
    QTest::newRow("byte columns of CP932 with half-width katakana")
        << QStringList{QStringLiteral("--to-half"), QStringLiteral("--check"), QStringLiteral("--columns=bytes"),
                       QStringLiteral("--encoding=CP932")}
        << QByteArray("1,\xbc\xac\xdd\xcc\xdf\xb0,\x82\x60") << 1 << QByteArray("-:1:22: U+FF21") << none;
    QTest::newRow("byte columns of UTF-16 with a mark")
        << QStringList{QStringLiteral("--to-half"), QStringLiteral("--check"), QStringLiteral("--columns=bytes"),
                       QStringLiteral("--format=json")}
        << QByteArray("\xff\xfe\x2d\x4e\x87\x65\x21\xff", 8) << 1
        << QByteArray("{\"file\":\"-\",\"line\":1,\"column\":7,\"byte\":6,") << none;
    QTest::newRow("unknown column unit")
        << QStringList{QStringLiteral("--to-half"), QStringLiteral("--columns=cells")} << none << 2 << none
        << QByteArray("option '--columns' takes characters, bytes or display, not 'cells'");
    QTest::newRow("directives in the plain filter")
        << QStringList{QStringLiteral("--to-half")}
        << utf8(u"ａ // morvik-disable-line\nａ\n") << 0 << utf8(u"ａ // morvik-disable-line\na\n") << none;
    QTest::newRow("directives in a check")
        << QStringList{QStringLiteral("--to-half"), QStringLiteral("--check")}
        << utf8(u"/* morvik-disable */\n\"你好，世界！\"\n/* morvik-enable */\n！") << 1 << utf8(u"-:4:1: U+FF01 '！' -> '!'\n")
        << QByteArray("1 character would change");
    QTest::newRow("sed's -i.bak")
        << QStringList{QStringLiteral("--to-half"), QStringLiteral("-i.bak"), QStringLiteral("a.txt")} << none << 2 << none
        << QByteArray("use -i --backup=SUFFIX (here --backup=.bak)");
    QTest::newRow("the only file cannot be read")
        << QStringList{QStringLiteral("--to-half"), QStringLiteral("--check"), QStringLiteral("missing.txt")} << none << 5 << none
        << QByteArray("nothing would change in 0 files; 1 file could not be read");
    QTest::newRow("a character the encoding cannot hold")
        << QStringList{QStringLiteral("--to-full"), QStringLiteral("--encoding=BIG5"), QStringLiteral("bracket.txt")} << none << 1
        << none << QByteArray("cannot write 'bracket.txt': line 1, column 2: U+FF3B");
    QTest::newRow("diff needs files") << QStringList{QStringLiteral("--to-half"), QStringLiteral("--diff")} << none << 2 << none
                                      << QByteArray("'--diff' needs at least one FILE");
    QTest::newRow("diff of a file that would not change")
        << QStringList{QStringLiteral("--to-full"), QStringLiteral("--diff"), QStringLiteral("--only=digits"), QStringLiteral("a.txt")}
        << none << 0 << none << QByteArray("0 of 1 file would change");
}

void TestWalkReports::reports()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, error);
    writeFile(m_tree + QStringLiteral("/bracket.txt"), "a[");
    const Result result = run(m_tree, m_home, arguments, input);
    QVERIFY2(result.out.startsWith(output), result.out.constData());
    QVERIFY2(result.err.contains(error), result.err.constData());
    QCOMPARE(result.exitCode, exitCode);
}

// --diff prints what diff -u prints for the file and its converted copy, but the dates.
void TestWalkReports::diffMatchesDiffU()
{
    QByteArray text;
    for (int i = 1; i <= 30; ++i)
        text += (i == 2 || i == 9 || i == 10 || i == 25 ? utf8(u"行ｌｉｎｅ　") : QByteArray("line ")) + QByteArray::number(i) + "\n";
    text += utf8(u"ｅｎｄ"); // no line break at the end
    const QString file = m_tree + QStringLiteral("/long.txt");
    writeFile(file, text);
    const Result diff = run(m_tree, m_home, {QStringLiteral("--to-half"), QStringLiteral("--diff"), QStringLiteral("long.txt")});
    QCOMPARE(diff.exitCode, 1);
    QCOMPARE(readFile(file), text); // nothing changed

    QCOMPARE(run(m_tree, m_home, {QStringLiteral("--to-half"), QStringLiteral("long.txt"), QStringLiteral("-o"), QStringLiteral("new.txt")}).exitCode, 0);
    QProcess reference;
    reference.setWorkingDirectory(m_tree);
    reference.start(QStringLiteral("diff"), {QStringLiteral("-u"), QStringLiteral("long.txt"), QStringLiteral("new.txt")});
    QVERIFY(reference.waitForFinished());
    const QByteArray expected = reference.readAllStandardOutput();
    // Both headers name the file; diff -u adds dates and the copy's name.
    QVERIFY(diff.out.startsWith("--- long.txt\n+++ long.txt\n@@ "));
    QCOMPARE(diff.out.mid(diff.out.indexOf("\n@@ ") + 1), expected.mid(expected.indexOf("\n@@ ") + 1));
    QVERIFY2(diff.out.count("\n@@ ") == 2, diff.out.constData()); // lines 2 to 10 make one hunk
}

void TestWalkReports::jsonNameNotUtf8()
{
    const QString folder = m_dir.filePath(QStringLiteral("names"));
    QVERIFY(QDir().mkpath(folder));
    const QByteArray name = QFile::encodeName(folder) + "/\xff\xfe.txt";
    const int handle = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY(handle >= 0);
    QCOMPARE(::write(handle, fullA.constData(), size_t(fullA.size())), ssize_t(fullA.size()));
    ::close(handle);
    writeFile(folder + QStringLiteral("/名.txt"), "x" + fullA);
    const Result result = run(folder, m_home, {QStringLiteral("--to-half"), QStringLiteral("--check"), QStringLiteral("--format=json"), QStringLiteral(".")});
    QCOMPARE(result.exitCode, 1);
    // In byte order; "./\xff\xfe.txt" in base64.
    QCOMPARE(result.out, QByteArray("{\"file\":\"./") + utf8(u"名") + ".txt\",\"line\":1,\"column\":2,\"byte\":1,\"from\":\""
                             + utf8(u"Ａ") + "\",\"to\":\"A\"}\n{\"file_base64\":\"Li///i50eHQ=\",\"line\":1,\"column\":1,\"byte\":0,\"from\":\""
                             + utf8(u"Ａ") + "\",\"to\":\"A\"}\n");
    ::unlink(name.constData()); // QDir cannot name it to remove it
}

QTEST_GUILESS_MAIN(TestWalkReports)
#include "tst_walkreports.moc"
