#include "widthconversion.h"

#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>

#include <csignal>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// morvik-convert as a real process: options, exit codes, messages, files and
// standard input, and what happens when the output cannot be written.

namespace {

using morvik::test::readFile;
using morvik::test::utf8;
using morvik::test::writeFile;

const QString program = QStringLiteral(MORVIK_CONVERT_PATH);
QString workingDirectory; // holds the test files, so names may start with a dash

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

// Files the program left behind in a folder besides the expected ones.
QStringList temporaryFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".*morvik-*")}, QDir::Files | QDir::Hidden);
}

struct stat statOf(const QString &path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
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
    void closedPipe_data();
    void closedPipe();
    void inPlace();
    void outputOverItsInput();
    void walkTrees();
    void inPlaceOnFullDisk_data();
    void inPlaceOnFullDisk();
    void killedDuringRewrite();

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
    // A short input with any byte that is not UTF-8 gets the warning.
    QTest::newRow("invalid bytes pass through")
        << QStringList{QStringLiteral("--to-full")} << QByteArray("\xff" "A\xe3\x80") << 0
        << QByteArray("\xff") + utf8(u"Ａ") + "\xe3\x80" << false << QStringLiteral("does not look like UTF-8");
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
    QTest::newRow("only some classes") << QStringList{QStringLiteral("--to-full"), QStringLiteral("--only=letters,space")}
                                       << QByteArray("a1. b") << 0 << utf8(u"ａ1.　ｂ") << false << QString();
    QTest::newRow("except, keep and period, values as separate arguments")
        << QStringList{QStringLiteral("--to-full"), QStringLiteral("--except"), QStringLiteral("space"), QStringLiteral("--keep"),
                       QStringLiteral("b"), QStringLiteral("--period"), QStringLiteral("fullwidth")}
        << QByteArray("ab 1.") << 0 << utf8(u"ａb １．") << false << QString();
    QTest::newRow("protect numbers and urls")
        << QStringList{QStringLiteral("--to-full"), QStringLiteral("--protect=numbers,urls")} << QByteArray("1.5 www.x.org.") << 0
        << utf8(u"１．５　www.x.org。") << false << QString();
    QTest::newRow("protected number to half, digits only")
        << QStringList{QStringLiteral("--to-half"), QStringLiteral("--only=digits"), QStringLiteral("--protect=numbers")}
        << utf8(u"１５．５ １，０００ １。５\n") << 0 << QByteArray("15.5 1,000 1.5\n") << false << QString();
    QTest::newRow("protected number to full, digits only")
        << QStringList{QStringLiteral("--to-full"), QStringLiteral("--only=digits"), QStringLiteral("--protect=numbers")}
        << QByteArray("15.5 1,000 a.b\n") << 0 << utf8(u"１５．５ １，０００ a.b\n") << false << QString();
    QTest::newRow("jobs need a number") << QStringList{QStringLiteral("--to-half"), QStringLiteral("--check"), QStringLiteral("-j"), QStringLiteral("x")}
                                        << none << 2 << none << false << QStringLiteral("option '-j' takes a number of jobs");
    QTest::newRow("no job at all") << QStringList{QStringLiteral("--to-half"), QStringLiteral("--check"), QStringLiteral("--jobs=0")}
                                   << none << 2 << none << false << QStringLiteral("option '--jobs' takes a number of jobs");
    QTest::newRow("jobs attached to the letter") << QStringList{QStringLiteral("--to-half"), QStringLiteral("-j3"), QStringLiteral("--check"), a}
                                                 << none << 0 << none << false << QStringLiteral("nothing would change in 1 file");
    QTest::newRow("output option writes a file") << QStringList{QStringLiteral("--to-half"), b, QStringLiteral("-o"), QStringLiteral("out.txt")}
                                                 << none << 0 << none << false << QString();
    QTest::newRow("unknown class is named") << QStringList{QStringLiteral("--to-full"), QStringLiteral("--only=letters,emoji")} << none
                                            << 2 << none << false << QStringLiteral("unknown class 'emoji' in option '--only'");
    QTest::newRow("unknown protection is named") << QStringList{QStringLiteral("--to-full"), QStringLiteral("--protect=dates")} << none
                                                 << 2 << none << false << QStringLiteral("unknown protection 'dates'");
    QTest::newRow("bad period") << QStringList{QStringLiteral("--to-full"), QStringLiteral("--period=dot")} << none << 2 << none
                                << false << QStringLiteral("'--period' takes ideographic or fullwidth");
    QTest::newRow("period with to-half") << QStringList{QStringLiteral("--to-half"), QStringLiteral("--period=fullwidth")} << none << 2
                                         << none << false << QStringLiteral("'--period' works only with --to-full");
    QTest::newRow("option without its value") << QStringList{QStringLiteral("--to-full"), QStringLiteral("--keep")} << none << 2 << none
                                              << false << QStringLiteral("option '--keep' needs a value");
    // The argument is ÿ in UTF-8, which no option converts.
    QTest::newRow("keep with invalid UTF-8") << QStringList{QStringLiteral("--to-full"), QStringLiteral("--keep=\xff")} << none
                                             << 0 << none << false << QStringLiteral("'ÿ' (U+00FF) in option '--keep' is a character that no option converts");
    QTest::newRow("value given to a switch") << QStringList{QStringLiteral("--to-full"), QStringLiteral("--check=yes")} << none << 2
                                             << none << false << QStringLiteral("option '--check' takes no value");
    QTest::newRow("in place without a file") << QStringList{QStringLiteral("--to-full"), QStringLiteral("-i")} << none << 2 << none
                                             << false << QStringLiteral("'--in-place' needs at least one FILE");
    QTest::newRow("in place on standard input") << QStringList{QStringLiteral("--to-full"), QStringLiteral("-i"), QStringLiteral("-")}
                                                << none << 2 << none << false << QStringLiteral("cannot rewrite standard input");
    QTest::newRow("check and in place") << QStringList{QStringLiteral("--to-full"), QStringLiteral("--check"), QStringLiteral("-i"), a}
                                        << none << 2 << none << false << QStringLiteral("'--check' cannot be combined");
    QTest::newRow("in place and output") << QStringList{QStringLiteral("--to-full"), QStringLiteral("-i"), QStringLiteral("-o"), a, a}
                                         << none << 2 << none << false << QStringLiteral("'--in-place' cannot be combined with '--output'");
    QTest::newRow("in place refuses a device") << QStringList{QStringLiteral("--to-full"), QStringLiteral("-i"), QStringLiteral("/dev/null")}
                                               << none << 1 << none << false << QStringLiteral("'/dev/null': not a regular file");
    QTest::newRow("format without check") << QStringList{QStringLiteral("--to-full"), QStringLiteral("--format=json")} << none << 2
                                          << none << false << QStringLiteral("'--format' works only with --check");
    QTest::newRow("unknown format") << QStringList{QStringLiteral("--to-full"), QStringLiteral("--check"), QStringLiteral("--format=xml")}
                                    << none << 2 << none << false << QStringLiteral("'--format' takes text, json, sarif or github");
    QTest::newRow("backup without rewriting") << QStringList{QStringLiteral("--to-full"), QStringLiteral("--backup=.bak")} << none << 2
                                              << none << false << QStringLiteral("'--backup' works only with");
    QTest::newRow("missing file, the others still converted")
        << QStringList{QStringLiteral("--to-half"), missing, b} << none << 1 << halfB << false
        << QStringLiteral("cannot open '%1': No such file or directory").arg(missing);
    QTest::newRow("folder instead of a file")
        << QStringList{QStringLiteral("--to-full"), folder, a} << none << 1 << fullA << false
        << QStringLiteral("cannot read '%1': Is a directory").arg(folder);
    QTest::newRow("check standard input")
        << QStringList{QStringLiteral("--to-half"), QStringLiteral("--check")} << utf8(u"a，b\n　x") << 1
        << utf8(u"-:1:2: U+FF0C '，' -> ','\n-:2:1: U+3000 '　' -> ' '\n") << false
        << QStringLiteral("2 characters would change in 1 of 1 file");
    QTest::newRow("check standard input under another name")
        << QStringList{QStringLiteral("--to-full"), QStringLiteral("--check"), QStringLiteral("--stdin-filename=src/x.c"), QStringLiteral("--only=punct")}
        << QByteArray("f(a);") << 1 << utf8(u"src/x.c:1:2: U+0028 '(' -> '（'\nsrc/x.c:1:4: U+0029 ')' -> '）'\nsrc/x.c:1:5: U+003B ';' -> '；'\n")
        << false << QStringLiteral("3 characters would change");
    QTest::newRow("check finds nothing") << QStringList{QStringLiteral("--to-half"), QStringLiteral("--check"), a} << none << 0 << none
                                         << false << QStringLiteral("nothing would change in 1 file");
    QTest::newRow("check ignores invalid bytes") << QStringList{QStringLiteral("--to-half"), QStringLiteral("--check")}
                                                 << QByteArray("\xef\xbc\xff\xef\xbc") << 0 << none << false
                                                 << QStringLiteral("nothing would change");
    QTest::newRow("check as JSON")
        << QStringList{QStringLiteral("--to-half"), QStringLiteral("--check"), QStringLiteral("--format=json"), b}
        << none << 1
        << utf8(u"{\"file\":\"b.txt\",\"line\":1,\"column\":1,\"byte\":0,\"from\":\"Ｃ\",\"to\":\"C\"}\n"
                u"{\"file\":\"b.txt\",\"line\":1,\"column\":2,\"byte\":3,\"from\":\"ｄ\",\"to\":\"d\"}\n"
                u"{\"file\":\"b.txt\",\"line\":1,\"column\":3,\"byte\":6,\"from\":\"　\",\"to\":\" \"}\n"
                u"{\"file\":\"b.txt\",\"line\":1,\"column\":4,\"byte\":9,\"from\":\"！\",\"to\":\"!\"}\n")
        << false << QStringLiteral("4 characters would change");
    QTest::newRow("check JSON escapes quotes") << QStringList{QStringLiteral("--to-half"), QStringLiteral("--check"), QStringLiteral("--format=json")}
                                               << utf8(u"＂") << 1 << QByteArray("\"from\":\"\xef\xbc\x82\",\"to\":\"\\\"\"}") << true << QStringLiteral("1 character");
    QTest::newRow("check with a file that cannot be read among good ones")
        << QStringList{QStringLiteral("--to-half"), QStringLiteral("--check"), b, missing, a} << none << 5
        << QByteArray("b.txt:1:4: U+FF01") << true << QStringLiteral("cannot open 'missing.txt'");
    QTest::newRow("check, unreadable file and nothing to change")
        << QStringList{QStringLiteral("--to-half"), QStringLiteral("--check"), missing, a} << none << 5 << none << false
        << QStringLiteral("cannot open 'missing.txt'");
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

void TestMorvikConvert::closedPipe_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::newRow("conversion") << QStringList{QStringLiteral("--to-half")} << QByteArray(100'000, 'a');
    QTest::newRow("check") << QStringList{QStringLiteral("--to-half"), QStringLiteral("--check")} << utf8(u"ａ").repeated(100'000);
    QTest::newRow("slow path") << QStringList{QStringLiteral("--to-full"), QStringLiteral("--protect=urls")} << QByteArray(100'000, 'a');
}

void TestMorvikConvert::closedPipe()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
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
    const Run result = run(arguments, input, &process);
    ::close(writeEnd);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, 3);
    QCOMPARE(result.err, QByteArray()); // quiet, as cat and grep are when the reader goes
}

void TestMorvikConvert::inPlace()
{
    QTemporaryDir dir;
    const QString changes = dir.filePath(QStringLiteral("changes.txt"));
    const QString same = dir.filePath(QStringLiteral("same.txt"));
    const QString target = dir.filePath(QStringLiteral("target.txt"));
    const QString link = dir.filePath(QStringLiteral("link.txt"));
    writeFile(changes, utf8(u"Ａｂ　１\n"));
    writeFile(same, "already half\n");
    writeFile(target, utf8(u"（ｘ）"));
    QVERIFY(QFile::link(target, link));
    QCOMPARE(::chmod(QFile::encodeName(changes).constData(), 0640), 0);
    // Old enough that a rewrite, or not, shows in the time.
    const struct timespec past[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(same).constData(), past, 0), 0);
    const struct stat sameBefore = statOf(same);

    const Run result = run({QStringLiteral("--to-half"), QStringLiteral("-i"), QStringLiteral("--backup=.orig"), changes, same, link});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(result.err, QByteArray());

    QCOMPARE(readFile(changes), QByteArray("Ab 1\n"));
    QCOMPARE(statOf(changes).st_mode & 07777, mode_t(0640));
    QCOMPARE(readFile(changes + QStringLiteral(".orig")), utf8(u"Ａｂ　１\n"));
    QCOMPARE(statOf(changes + QStringLiteral(".orig")).st_mode & 07777, mode_t(0640));
    // A file that does not change is neither written nor backed up.
    QCOMPARE(statOf(same).st_mtim.tv_sec, sameBefore.st_mtim.tv_sec);
    QCOMPARE(statOf(same).st_ino, sameBefore.st_ino);
    QVERIFY(!QFile::exists(same + QStringLiteral(".orig")));
    // The link stays a link; its target is rewritten and backed up beside it.
    QVERIFY(S_ISLNK(statOf(link).st_mode));
    QCOMPARE(readFile(target), QByteArray("(x)"));
    QCOMPARE(readFile(target + QStringLiteral(".orig")), utf8(u"（ｘ）"));
    QCOMPARE(temporaryFiles(dir.path()), QStringList());
}

void TestMorvikConvert::outputOverItsInput()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.txt"));
    writeFile(file, QByteArray(300'000, 'a'));
    QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0604), 0);
    const Run result = run({QStringLiteral("--to-full"), file, QStringLiteral("--output=") + file});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(readFile(file), utf8(u"ａ").repeated(300'000));
    QCOMPARE(statOf(file).st_mode & 07777, mode_t(0604));

    // With an input that cannot be read, the output file keeps what it held.
    const Run failed = run({QStringLiteral("--to-half"), file, QStringLiteral("missing.txt"), QStringLiteral("-o"), file});
    QCOMPARE(failed.exitCode, 1);
    QVERIFY2(failed.err.contains("is left as it was"), failed.err.constData());
    QCOMPARE(readFile(file), utf8(u"ａ").repeated(300'000));

    // A rename over a pipe or a device would put a plain file in its place.
    const QString pipe = dir.filePath(QStringLiteral("pipe"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    const Run toPipe = run({QStringLiteral("--to-half"), file, QStringLiteral("-o"), pipe});
    QCOMPARE(toPipe.exitCode, 3);
    QVERIFY2(toPipe.err.contains("not a regular file"), toPipe.err.constData());
    QVERIFY(S_ISFIFO(statOf(pipe).st_mode));
    QCOMPARE(temporaryFiles(dir.path()), QStringList());
}

void TestMorvikConvert::walkTrees()
{
    QTemporaryDir dir;
    const QString tree = dir.filePath(QStringLiteral("tree"));
    const QString outside = dir.filePath(QStringLiteral("outside"));
    const QByteArray full = utf8(u"ｘ");
    for (const QString &folder : QStringList{tree + QStringLiteral("/b/.git"), tree + QStringLiteral("/.hidden"), outside})
        QVERIFY(QDir().mkpath(folder));
    writeFile(tree + QStringLiteral("/z.txt"), full);
    writeFile(tree + QStringLiteral("/b/a.txt"), "ok\n" + full);
    writeFile(tree + QStringLiteral("/b/.git/config"), full);
    writeFile(tree + QStringLiteral("/.hidden/h.txt"), full);
    writeFile(tree + QStringLiteral("/.dotfile"), full); // only directories are left out by name
    writeFile(tree + QStringLiteral("/image.bin"), QByteArray("\x89PNG\0\0", 6) + full);
    writeFile(outside + QStringLiteral("/o.txt"), full);
    QVERIFY(QFile::link(outside + QStringLiteral("/o.txt"), tree + QStringLiteral("/link.txt")));
    QVERIFY(QFile::link(outside, tree + QStringLiteral("/linked-folder")));

    const Run check = run({QStringLiteral("--to-half"), QStringLiteral("--check"), tree});
    QCOMPARE(check.exitCode, 1);
    const QString t = tree;
    QCOMPARE(QString::fromUtf8(check.out),
             QStringLiteral("%1/.dotfile:1:1: U+FF58 'ｘ' -> 'x'\n"
                            "%1/b/a.txt:2:1: U+FF58 'ｘ' -> 'x'\n"
                            "%1/z.txt:1:1: U+FF58 'ｘ' -> 'x'\n")
                 .arg(t));
    QVERIFY2(check.err.contains("3 characters would change in 3 of 3 files"), check.err.constData());

    const Run rewrite = run({QStringLiteral("--to-half"), QStringLiteral("-i"), tree});
    QCOMPARE(rewrite.exitCode, 0);
    QCOMPARE(readFile(tree + QStringLiteral("/z.txt")), QByteArray("x"));
    QCOMPARE(readFile(tree + QStringLiteral("/b/a.txt")), QByteArray("ok\nx"));
    QCOMPARE(readFile(tree + QStringLiteral("/b/.git/config")), full);
    QCOMPARE(readFile(tree + QStringLiteral("/.hidden/h.txt")), full);
    QCOMPARE(readFile(tree + QStringLiteral("/image.bin")), QByteArray("\x89PNG\0\0", 6) + full);
    QCOMPARE(readFile(outside + QStringLiteral("/o.txt")), full);
    QVERIFY(S_ISLNK(statOf(tree + QStringLiteral("/link.txt")).st_mode));

    // Without --check or -i a folder is still an error.
    const Run plain = run({QStringLiteral("--to-half"), tree});
    QCOMPARE(plain.exitCode, 1);
    QVERIFY2(plain.err.contains("Is a directory"), plain.err.constData());
}

void TestMorvikConvert::inPlaceOnFullDisk_data()
{
    QTest::addColumn<QString>("option");
    QTest::newRow("in place") << QStringLiteral("-i");
    QTest::newRow("output") << QStringLiteral("-o");
}

// A file size limit makes writes fail part-way, as a full disk does.
void TestMorvikConvert::inPlaceOnFullDisk()
{
    QFETCH(QString, option);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("big.txt"));
    const QByteArray original = QByteArray("half-width text\n").repeated(20'000);
    writeFile(file, original);
    QProcess process;
    process.setChildProcessModifier([] {
        std::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit = {100'000, 100'000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    const QStringList arguments = option == QStringLiteral("-i") ? QStringList{QStringLiteral("--to-full"), option, file}
                                                                 : QStringList{QStringLiteral("--to-full"), file, option, file};
    const Run result = run(arguments, QByteArray(), &process);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, 3);
    QVERIFY2(result.err.contains("File too large"), result.err.constData());
    QVERIFY(readFile(file) == original);
    QCOMPARE(temporaryFiles(dir.path()), QStringList());
}

// Killed at any moment of a rewrite, the file holds all of the old text or all of
// the new one.
void TestMorvikConvert::killedDuringRewrite()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("big.txt"));
    const QByteArray original = QByteArray("Half-width text, to become full-width.\n").repeated(400'000);
    writeFile(file, original);
    QString expectedText;
    ToFullWidth(QString::fromUtf8(original), expectedText);
    const QByteArray expected = expectedText.toUtf8();

    QProcess process;
    process.start(program, {QStringLiteral("--to-full"), QStringLiteral("-i"), file});
    QVERIFY(process.waitForStarted());
    // Wait until the new file is being written, then kill.
    QElapsedTimer timer;
    timer.start();
    bool writing = false;
    while (!writing && timer.elapsed() < 20000 && process.state() == QProcess::Running) {
        const QStringList temporary = temporaryFiles(dir.path());
        writing = !temporary.isEmpty() && QFileInfo(dir.filePath(temporary.first())).size() > 0;
    }
    ::kill(pid_t(process.processId()), SIGKILL);
    process.waitForFinished();
    const QByteArray after = readFile(file);
    QVERIFY2(after == original || after == expected, "the file holds a mix of old and new text");
    QVERIFY2(writing, "the rewrite ended before it could be interrupted");
}

QTEST_GUILESS_MAIN(TestMorvikConvert)
#include "tst_morvikconvert.moc"
