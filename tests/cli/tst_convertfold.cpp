#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// morvik-convert --fold as a real process: its options and their messages, check
// lines and JSON, and the modes that rewrite, compare and walk, in UTF-8 and in an
// encoding of its own.

namespace {

using morvik::test::utf8;

const QString program = QStringLiteral(MORVIK_CONVERT_PATH);

struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run run(const QStringList &arguments, const QByteArray &input = QByteArray())
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted())
        qFatal("cannot start %s", qPrintable(program));
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000))
        qFatal("morvik-convert did not finish");
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

QStringList args(std::initializer_list<const char16_t *> words)
{
    QStringList list;
    for (const char16_t *word : words)
        list << QString::fromUtf16(word);
    return list;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

const QByteArray tryHelp("Try 'morvik-convert --help' for more information.\n");

} // namespace

class TestConvertFold : public QObject
{
    Q_OBJECT

private slots:
    void commandLine_data();
    void commandLine();
    void inPlaceDiffAndWalk();
    void shiftJisInPlace();
    void helpNamesIt();
};

void TestConvertFold::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("errors");
    QTest::addColumn<int>("status");
    const QByteArray none;

    QTest::newRow("the example") << args({u"--fold"}) << utf8(u"ＡＢＣ１２３ｶﾞｲﾄﾞ\n") << utf8(u"ABC123ガイド\n") << none
                                 << 0;
    QTest::newRow("prose keeps its full stops") << args({u"--fold"}) << utf8(u"ﾃﾞｰﾀは１０ＭＢです。Done.\n")
                                                << utf8(u"データは10MBです。Done.\n") << none << 0;
    QTest::newRow("--unicode changes nothing") << args({u"--fold", u"--unicode"}) << utf8(u"．｡ｶﾞ￥")
                                               << utf8(u".。ガ¥") << none << 0;
    QTest::newRow("narrowed by --only") << args({u"--fold", u"--only", u"kana"}) << utf8(u"Ａｶﾞ") << utf8(u"Ａガ")
                                        << none << 0;
    QTest::newRow("a directive") << args({u"--fold"}) << utf8(u"ｶﾞ // morvik-disable-line\nｶﾞ\n")
                                 << utf8(u"ｶﾞ // morvik-disable-line\nガ\n") << none << 0;
    QTest::newRow("check lines") << args({u"--fold", u"--check"}) << utf8(u"x\nＡｶﾞ\n")
                                 << utf8(u"-:2:1: U+FF21 'Ａ' -> 'A'\n-:2:2: U+FF76 U+FF9E 'ｶﾞ' -> 'ガ'\n")
                                 << QByteArray("morvik-convert: 2 characters would change in 1 of 1 file\n") << 1;
    QTest::newRow("check in JSON") << args({u"--fold", u"--check", u"--format=json"}) << utf8(u"ﾜﾞ")
                                   << utf8(u"{\"file\":\"-\",\"line\":1,\"column\":1,\"byte\":0,\"from\":\"ﾜﾞ\",\"to\":\"ヷ\"}\n")
                                   << QByteArray("morvik-convert: 1 character would change in 1 of 1 file\n") << 1;
    QTest::newRow("check: nothing to fold") << args({u"--fold", u"--check"}) << utf8(u"ABC ガイド。\n") << none
                                            << QByteArray("morvik-convert: nothing would change in 1 file\n") << 0;
    QTest::newRow("with --to-half") << args({u"--to-half", u"--fold"}) << none << none
                                    << QByteArray("morvik-convert: option '--fold' cannot be combined with '--to-full' "
                                                  "or '--to-half'\n")
                                           + tryHelp
                                    << 2;
    QTest::newRow("with --period") << args({u"--fold", u"--period=fullwidth"}) << none << none
                                   << QByteArray("morvik-convert: option '--period' works only with --to-full\n") + tryHelp
                                   << 2;
    QTest::newRow("with a value") << args({u"--fold=yes"}) << none << none
                                  << QByteArray("morvik-convert: option '--fold' takes no value\n") + tryHelp << 2;
}

void TestConvertFold::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, errors);
    QFETCH(int, status);
    const Run result = run(arguments, input);
    QCOMPARE(result.out, output);
    QCOMPARE(result.err, errors);
    QCOMPARE(result.exitCode, status);
}

// -i rewrites what folds and leaves the rest; --diff and a walk see the same.
void TestConvertFold::inPlaceDiffAndWalk()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("tree/sub")));
    const QString changing = dir.filePath(QStringLiteral("tree/sub/a.txt"));
    const QString folded = dir.filePath(QStringLiteral("tree/b.txt"));
    writeFile(changing, utf8(u"ｶﾀｶﾅ ＡＢＣ\n"));
    writeFile(folded, utf8(u"カタカナ ABC。\n"));

    const Run diff = run({QStringLiteral("--fold"), QStringLiteral("--diff"), dir.filePath(QStringLiteral("tree"))});
    QCOMPARE(diff.exitCode, 1);
    QVERIFY2(diff.out.contains(utf8(u"-ｶﾀｶﾅ ＡＢＣ\n+カタカナ ABC\n")), diff.out.constData());
    QVERIFY(!diff.out.contains("b.txt"));

    const Run count = run({QStringLiteral("--fold"), QStringLiteral("--check"), QStringLiteral("--count"),
                           dir.filePath(QStringLiteral("tree"))});
    QCOMPARE(count.exitCode, 1);
    QCOMPARE(count.out, (changing + QStringLiteral(":7\n")).toUtf8());

    const Run rewrite = run({QStringLiteral("--fold"), QStringLiteral("-i"), dir.filePath(QStringLiteral("tree"))});
    QCOMPARE(rewrite.err, QByteArray());
    QCOMPARE(rewrite.exitCode, 0);
    QCOMPARE(readFile(changing), utf8(u"カタカナ ABC\n"));
    QCOMPARE(readFile(folded), utf8(u"カタカナ ABC。\n"));
    QCOMPARE(run({QStringLiteral("--fold"), QStringLiteral("--check"), dir.filePath(QStringLiteral("tree"))}).exitCode, 0);
}

// Shift_JIS holds half-width katakana in one byte and full-width letters in two; a
// fold writes both the other way round.
void TestConvertFold::shiftJisInPlace()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("kana.txt"));
    // ｶﾞｲﾄﾞ｡ＡＢ then a line break
    writeFile(path, QByteArray("\xB6\xDE\xB2\xC4\xDE\xA1\x82\x60\x82\x61\n"));
    const Run result = run({QStringLiteral("--fold"), QStringLiteral("--encoding=CP932"), QStringLiteral("-i"), path});
    QCOMPARE(result.err, QByteArray());
    QCOMPARE(result.exitCode, 0);
    // ガイド。AB
    QCOMPARE(readFile(path), QByteArray("\x83\x4B\x83\x43\x83\x68\x81\x42" "AB\n"));
}

void TestConvertFold::helpNamesIt()
{
    const Run help = run({QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.contains("--to-full|--to-half|--fold"));
    QVERIFY(help.out.contains(utf8(u"'ＡＢＣ１２３ｶﾞｲﾄﾞ' becomes")));
}

QTEST_GUILESS_MAIN(TestConvertFold)
#include "tst_convertfold.moc"
