#include "testfiles.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// morvik-convert with the kana, symbols and Hangul classes as a real process: the
// options and their messages, the check line of a sequence, and the inputs that are
// not UTF-8 (UTF-16 with a mark, Shift_JIS rewritten in place).

namespace {

using morvik::test::utf8;

const QString program = QStringLiteral(MORVIK_CONVERT_PATH);

struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run run(const QStringList &arguments, const QByteArray &input, const QString &folder = QString())
{
    QProcess process;
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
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

} // namespace

class TestConvertKana : public QObject
{
    Q_OBJECT

private slots:
    void commandLine_data();
    void commandLine();
    void shiftJisInPlace();
    void utf16WithMark();
};

void TestConvertKana::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("errors");
    QTest::addColumn<int>("status");

    const auto args = [](std::initializer_list<const char16_t *> words) {
        QStringList list;
        for (const char16_t *word : words)
            list << QString::fromUtf16(word);
        return list;
    };
    const QByteArray none;

    QTest::newRow("the example") << args({u"--to-full", u"--only=kana"}) << utf8(u"ｶﾞｲﾄﾞﾌﾞｯｸ\n")
                                 << utf8(u"ガイドブック\n") << none << 0;
    QTest::newRow("added to the default classes, value as the next argument")
        << args({u"--to-half", u"--add", u"kana"}) << utf8(u"ガ。Ａ　ヷ\n") << utf8(u"ｶﾞ.A ﾜﾞ\n") << none << 0;
    QTest::newRow("--unicode") << args({u"--to-half", u"--unicode"}) << utf8(u"．。￥ㄱ\n") << utf8(u".｡¥ﾡ\n") << none
                               << 0;
    QTest::newRow("check line of a sequence")
        << args({u"--to-full", u"--only=kana", u"--check"}) << utf8(u"x\nab\nxyｶﾞﾟ\n")
        << utf8(u"-:3:3: U+FF76 U+FF9E 'ｶﾞ' -> 'ガ'\n-:3:5: U+FF9F 'ﾟ' -> '\u309A'\n")
        << QByteArray("morvik-convert: 2 characters would change in 1 of 1 file\n") << 1;
    QTest::newRow("check in JSON") << args({u"--to-half", u"--only=kana", u"--check", u"--format=json"})
                                   << utf8(u"ガ") << utf8(u"{\"file\":\"-\",\"line\":1,\"column\":1,\"byte\":0,\"from\":\"ガ\",\"to\":\"ｶﾞ\"}\n")
                                   << QByteArray("morvik-convert: 1 character would change in 1 of 1 file\n") << 1;
    QTest::newRow("keep: a warning for a character that never converts")
        << args({u"--to-full", u"--only=kana", u"--keep=中ｶ"}) << utf8(u"中ｶﾞｷﾞ") << utf8(u"中ｶﾞギ")
        << utf8(u"morvik-convert: warning: '中' (U+4E2D) in option '--keep' is a character that no option converts\n")
        << 0;
    QTest::newRow("keep the ideographic full stop") << args({u"--to-half", u"--keep=。"}) << utf8(u"。．")
                                                    << utf8(u"。.") << none << 0;
    QTest::newRow("--unicode takes no value") << args({u"--to-full", u"--unicode=yes"}) << none << none
                                              << QByteArray("morvik-convert: option '--unicode' takes no value\n"
                                                            "Try 'morvik-convert --help' for more information.\n")
                                              << 2;
    QTest::newRow("--unicode with --period") << args({u"--to-full", u"--unicode", u"--period=fullwidth"}) << none << none
                                             << QByteArray("morvik-convert: option '--unicode' cannot be combined with "
                                                           "'--period'\nTry 'morvik-convert --help' for more information.\n")
                                             << 2;
    QTest::newRow("unknown class") << args({u"--to-full", u"--add=kanji"}) << none << none
                                   << QByteArray("morvik-convert: unknown class 'kanji' in option '--add'; the classes "
                                                 "are letters, digits, punct and space, and kana, symbols and hangul\n"
                                                 "Try 'morvik-convert --help' for more information.\n")
                                   << 2;
}

void TestConvertKana::commandLine()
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

// Shift_JIS holds half-width katakana in one byte each; rewritten in place they become
// full-width katakana in two.
void TestConvertKana::shiftJisInPlace()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("kana.txt"));
    // ｶﾞｲﾄﾞﾌﾞｯｸ｡ then a line break
    const QByteArray halfWidth("\xB6\xDE\xB2\xC4\xDE\xCC\xDE\xAF\xB8\xA1\n");
    // ガイドブック。
    const QByteArray fullWidth("\x83\x4B\x83\x43\x83\x68\x83\x75\x83\x62\x83\x4E\x81\x42\n");
    for (const char *encoding : {"SHIFT_JIS", "CP932"}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(halfWidth);
        file.close();
        const Run result = run({QStringLiteral("--to-full"), QStringLiteral("--only=kana"),
                                QStringLiteral("--encoding=") + QLatin1String(encoding), QStringLiteral("-i"), path},
                               QByteArray());
        QCOMPARE(result.err, QByteArray());
        QCOMPARE(result.exitCode, 0);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), fullWidth);
        file.close();
        // And back.
        QCOMPARE(run({QStringLiteral("--to-half"), QStringLiteral("--only=kana"),
                      QStringLiteral("--encoding=") + QLatin1String(encoding), QStringLiteral("-i"), path},
                     QByteArray())
                     .exitCode,
                 0);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), halfWidth);
        file.close();
    }
    // ヷ has no place in Shift_JIS: nothing of the file is written.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("\xDC\xDE\n");
    file.close();
    const Run result = run({QStringLiteral("--to-full"), QStringLiteral("--only=kana"),
                            QStringLiteral("--encoding=SHIFT_JIS"), QStringLiteral("-i"), path},
                           QByteArray());
    QCOMPARE(result.exitCode, 1);
    QVERIFY(result.err.contains("cannot be written in SHIFT_JIS"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("\xDC\xDE\n"));
}

void TestConvertKana::utf16WithMark()
{
    const QString half = QString::fromUtf16(u"ｶﾞｲﾄﾞ");
    const QString full = QString::fromUtf16(u"ガイド");
    const auto utf16le = [](const QString &text) {
        QByteArray bytes("\xFF\xFE");
        for (const QChar c : text)
            bytes += char(c.unicode() & 0xFF), bytes += char(c.unicode() >> 8);
        return bytes;
    };
    QCOMPARE(run({QStringLiteral("--to-full"), QStringLiteral("--only=kana")}, utf16le(half)).out, utf16le(full));
    QCOMPARE(run({QStringLiteral("--to-half"), QStringLiteral("--only=kana")}, utf16le(full)).out, utf16le(half));
}

QTEST_GUILESS_MAIN(TestConvertKana)
#include "tst_convertkana.moc"
