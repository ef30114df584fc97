#include "widthconversion.h"

#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

// morvik-convert as a real process on files that are not UTF-8: UTF-16 with a
// byte-order mark, --encoding (auto included), --output-encoding, and the warning for
// text that is clearly not UTF-8.

namespace {

using morvik::test::writeFile;

const QString program = QStringLiteral(MORVIK_CONVERT_PATH);

QByteArray iconvProgram(const QString &text, const QString &encoding)
{
    QProcess process;
    process.start(QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("UTF-8"), QStringLiteral("-t"), encoding});
    process.write(text.toUtf8());
    process.closeWriteChannel();
    if (!process.waitForFinished() || process.exitCode() != 0)
        qFatal("iconv cannot write the test text in %s", qPrintable(encoding));
    return process.readAllStandardOutput();
}

struct Result {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Input goes in the given pieces, with a pause between them, so that the program's
// reads end where the pieces do.
Result run(const QString &directory, const QStringList &arguments, const QList<QByteArray> &pieces = {})
{
    QProcess process;
    process.setWorkingDirectory(directory);
    process.start(program, arguments);
    if (!process.waitForStarted())
        qFatal("cannot start %s", qPrintable(program));
    for (const QByteArray &piece : pieces) {
        process.write(piece);
        process.waitForBytesWritten();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        qFatal("morvik-convert did not finish");
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

QString halfWidthOf(const QString &text)
{
    QString result;
    ToHalfWidth(text, result);
    return result;
}

// Texts long enough for the detector to tell their encodings, each with full-width
// forms to convert. The Japanese one has half-width katakana, U+FF0D and U+FF5E, which
// only CP932 reads from these bytes, and ①, which only CP932 has.
const QString japaneseFromWindows = QStringLiteral(u"ﾃｽﾄ用のﾌｧｲﾙです。｢ｾｰﾙ｣ﾎﾟｲﾝﾄ１．５倍のお知らせ。①\n"
                                                   u"今月の会員様限定キャンペーンでは、すべての商品が対象になります。\n"
                                                   u"お問い合わせ：０３－１２３４－５６７８（平日１０時～１８時）\n");
const QString japaneseFromUnix =
    QStringLiteral(u"これは古いＵｎｉｘの日本語ファイルです。全角のＡＢＣと数字１２３を半角にします。\n今日はいい天気ですね。\n");
const QString simplified = QStringLiteral(
    u"这是一个简体中文的测试文件。我们用ＧＢＫ编码保存它，然后看看检测器能否认出来。全角字母ＡＢＣ和数字１２３。\n");
const QString traditional = QStringLiteral(
    u"這是一個繁體中文的測試檔案。我們用ＢＩＧ５編碼儲存它，然後看看偵測器能否認出來。全形字母ＡＢＣ和數字１２３。\n");
// What users met: too short for libuchardet, and GB18030 would misread the first.
const QString shortKatakana = QStringLiteral(u"｢ｾｰﾙ｣ﾎﾟｲﾝﾄ１．５倍\n");
const QString shortChinese = QStringLiteral(u"中文ＡＢ，１２\n");
// Kanji alone, in EUC-JP: as likely GB2312's hanzi, so it is not recognised.
const QString onlyKanji = QStringLiteral(u"東京都千代田区\n");

} // namespace

class TestConvertEncodings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void encodings_data();
    void encodings();
    void markSplitAcrossReads_data();
    void markSplitAcrossReads();
    void gb18030FixedInPlace();
    void unencodableLeavesFileAlone();
    void utf16FileInTreeIsText();
    void autoReadsEachFileInItsOwn();
    void notUtf8Warning_data();
    void notUtf8Warning();
    void directivesInEveryMode_data();
    void directivesInEveryMode();
    void diffSplitsWholeUnits_data();
    void diffSplitsWholeUnits();

private:
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }
};

void TestConvertEncodings::initTestCase()
{
    QVERIFY(QFile::exists(program));
    QVERIFY(m_dir.isValid());
    writeFile(path(QStringLiteral("gbk.txt")), iconvProgram(QStringLiteral(u"中文ＡＢ，１２\n"), QStringLiteral("GBK")));
    writeFile(path(QStringLiteral("sjis.txt")), iconvProgram(QStringLiteral(u"かな\nab-c\n"), QStringLiteral("SHIFT_JIS")));
    writeFile(path(QStringLiteral("bad.txt")), QByteArray("ab\xff\xff" "cd"));
    writeFile(path(QStringLiteral("stray.txt")), QByteArray("caf\xe9 and na\xefve, otherwise UTF-8: \xe4\xb8\xad\n"));
    writeFile(path(QStringLiteral("notepad.txt")), QByteArray("\xff\xfe" "A\0.\0\n\0", 8));
    writeFile(path(QStringLiteral("traditional.txt")), iconvProgram(traditional, QStringLiteral("BIG5")));
    // Excel's "CSV UTF-8".
    writeFile(path(QStringLiteral("excel-utf8.csv")), "\xef\xbb\xbf" + QStringLiteral(u"品名,ｶﾅ,Ａ\r\n").toUtf8());
}

void TestConvertEncodings::encodings_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QStringList>("errorWords"); // empty: nothing on standard error

    const QString toFull = QStringLiteral("--to-full");
    const QString toHalf = QStringLiteral("--to-half");
    const QString gbk = QStringLiteral("gbk.txt");
    const QByteArray gbkBytes = iconvProgram(QStringLiteral(u"中文ＡＢ，１２\n"), QStringLiteral("GBK"));
    const QByteArray none;

    // Each ASCII byte inside the UTF-16 text used to be widened on its own.
    QTest::newRow("Notepad Unicode file, little endian")
        << QStringList{toFull, QStringLiteral("notepad.txt")} << none << 0
        << QByteArray("\xff\xfe" "\x21\xff\x02\x30\n\0", 8) << QStringList();
    QTest::newRow("big endian from standard input, odd last byte kept")
        << QStringList{toHalf} << QByteArray("\xfe\xff\xff\x21\x30\x00\x7f", 7) << 0
        << QByteArray("\xfe\xff\0A\0\x20\x7f", 7) << QStringList();
    QTest::newRow("mark with a narrowed mapping")
        << QStringList{toFull, QStringLiteral("--keep=A"), QStringLiteral("notepad.txt")} << none << 0
        << QByteArray("\xff\xfe" "A\0\x02\x30\n\0", 8) << QStringList();
    QTest::newRow("mark with protected numbers")
        << QStringList{toFull, QStringLiteral("--protect=numbers")} << QByteArray("\xff\xfe" "1\0.\0" "5\0", 8) << 0
        << QByteArray("\xff\xfe\x11\xff\x0e\xff\x15\xff", 8) << QStringList();
    QTest::newRow("check of UTF-16 counts characters, not the mark")
        << QStringList{toFull, QStringLiteral("--check"), QStringLiteral("notepad.txt")} << none << 1
        << QByteArray("notepad.txt:1:1: U+0041 'A' -> '\xef\xbc\xa1'\nnotepad.txt:1:2: U+002E '.' -> '\xe3\x80\x82'\n")
        << QStringList{QStringLiteral("2 characters")};

    QTest::newRow("GBK file to half width")
        << QStringList{toHalf, QStringLiteral("--encoding=GBK"), gbk} << none << 0
        << iconvProgram(QStringLiteral(u"中文AB,12\n"), QStringLiteral("GBK")) << QStringList();
    QTest::newRow("GBK from standard input to full width")
        << QStringList{toFull, QStringLiteral("--encoding"), QStringLiteral("GBK")}
        << iconvProgram(QStringLiteral(u"中a 1."), QStringLiteral("GBK")) << 0
        << iconvProgram(QStringLiteral(u"中ａ　１。"), QStringLiteral("GBK")) << QStringList();
    QTest::newRow("GBK check counts decoded characters")
        << QStringList{toHalf, QStringLiteral("--check"), QStringLiteral("--encoding=GBK")}
        << iconvProgram(QStringLiteral(u"中文\n中Ａ"), QStringLiteral("GBK")) << 1
        << QByteArray("-:2:2: U+FF21 '\xef\xbc\xa1' -> 'A'\n") << QStringList{QStringLiteral("1 character")};
    QTest::newRow("GBK with protected numbers")
        << QStringList{toHalf, QStringLiteral("--protect=numbers"), QStringLiteral("--encoding=GBK"), gbk} << none << 0
        << iconvProgram(QStringLiteral(u"中文AB,12\n"), QStringLiteral("GBK")) << QStringList();
    QTest::newRow("unencodable character: nothing of the file is written")
        << QStringList{toFull, QStringLiteral("--encoding=SHIFT_JIS"), QStringLiteral("sjis.txt")} << none << 1 << none
        << QStringList{QStringLiteral("sjis.txt"), QStringLiteral("line 2, column 3"), QStringLiteral("U+FF0D")};
    QTest::newRow("unencodable character from standard input: nothing written")
        << QStringList{toFull, QStringLiteral("--encoding=SHIFT_JIS")}
        << QByteArray(200000, 'a') + iconvProgram(QStringLiteral(u"\nかな-"), QStringLiteral("SHIFT_JIS")) << 1 << none
        << QStringList{QStringLiteral("standard input"), QStringLiteral("line 2, column 3"), QStringLiteral("U+FF0D")};
    QTest::newRow("standard input that can be encoded, through the copy")
        << QStringList{toFull, QStringLiteral("--encoding=SHIFT_JIS")}
        << iconvProgram(QStringLiteral(u"かな\nab"), QStringLiteral("SHIFT_JIS")) << 0
        << iconvProgram(QStringLiteral(u"かな\nａｂ"), QStringLiteral("SHIFT_JIS")) << QStringList();
    QTest::newRow("undecodable bytes with their offset")
        << QStringList{toHalf, QStringLiteral("--encoding=GBK"), QStringLiteral("bad.txt")} << none << 1 << QByteArray("ab")
        << QStringList{QStringLiteral("bad.txt"), QStringLiteral("offset 2"), QStringLiteral("GBK")};
    // Refused as -i refuses it, with -i's status.
    QTest::newRow("undecodable bytes in a check")
        << QStringList{toHalf, QStringLiteral("--check"), QStringLiteral("--encoding=GBK"), QStringLiteral("bad.txt")}
        << none << 1 << none << QStringList{QStringLiteral("'bad.txt' is not text"), QStringLiteral("offset 2")};
    QTest::newRow("unknown encoding is a usage error")
        << QStringList{toHalf, QStringLiteral("--encoding=NO-SUCH-CODE"), gbk} << none << 2 << none
        << QStringList{QStringLiteral("--encoding"), QStringLiteral("NO-SUCH-CODE")};

    QTest::newRow("GBK without --encoding: a warning, bytes unchanged")
        << QStringList{toHalf, gbk} << none << 0 << gbkBytes
        << QStringList{QStringLiteral("gbk.txt"), QStringLiteral("--encoding=")};
    // In a short file any one counts; past 64 KiB of text, a few are taken for strays.
    QTest::newRow("a few stray bytes in a short file get the warning")
        << QStringList{toHalf, QStringLiteral("stray.txt")} << none << 0 << readFile(path(QStringLiteral("stray.txt")))
        << QStringList{QStringLiteral("stray.txt"), QStringLiteral("does not look like UTF-8")};
    QTest::newRow("a few stray bytes in a long file get no warning")
        << QStringList{toHalf} << QByteArray(70000, 'a') + readFile(path(QStringLiteral("stray.txt"))) << 0
        << QByteArray(70000, 'a') + readFile(path(QStringLiteral("stray.txt"))) << QStringList();

    const QString autoDetect = QStringLiteral("--encoding=auto");
    const QString cp932 = QStringLiteral("CP932");
    QTest::newRow("auto: a Windows file from standard input, read as CP932")
        << QStringList{toHalf, autoDetect} << iconvProgram(japaneseFromWindows, cp932) << 0
        << iconvProgram(halfWidthOf(japaneseFromWindows), cp932) << QStringList{QStringLiteral("1 file read in CP932 (1)")};
    QTest::newRow("auto: standard input not recognised, nothing written")
        << QStringList{toHalf, autoDetect} << iconvProgram(onlyKanji, QStringLiteral("EUC-JP")) << 1 << none
        << QStringList{QStringLiteral("cannot read standard input: its encoding was not recognised")};
    QTest::newRow("auto to UTF-8: each file read in its own")
        << QStringList{toHalf, autoDetect, QStringLiteral("--output-encoding=UTF-8"), QStringLiteral("traditional.txt"),
                       QStringLiteral("notepad.txt")}
        << none << 0 << halfWidthOf(traditional).toUtf8() + "A.\n"
        << QStringList{QStringLiteral("2 files read in BIG5 (1), UTF-16LE (1)")};
    QTest::newRow("a Windows file to UTF-8, width converted")
        << QStringList{toHalf, QStringLiteral("--encoding=CP932"), QStringLiteral("--output-encoding"),
                       QStringLiteral("utf-8")}
        << iconvProgram(japaneseFromWindows, cp932) << 0 << halfWidthOf(japaneseFromWindows).toUtf8() << QStringList();
    QTest::newRow("UTF-8 to CP932, width converted")
        << QStringList{toFull, QStringLiteral("--output-encoding=CP932")} << QByteArray("1.5 ｶﾞ\n") << 0
        << iconvProgram(QStringLiteral(u"１。５　ｶﾞ\n"), cp932) << QStringList();
    QTest::newRow("UTF-16 with a mark to UTF-8: the mark is not a character")
        << QStringList{toFull, QStringLiteral("--output-encoding=UTF-8"), QStringLiteral("notepad.txt")} << none << 0
        << QStringLiteral(u"Ａ。\n").toUtf8() << QStringList();
    QTest::newRow("character the output encoding cannot hold: nothing written")
        << QStringList{toHalf, QStringLiteral("--output-encoding=CP932")}
        << QByteArray(200000, 'a') + QStringLiteral(u"\nＡ한").toUtf8() << 1 << none
        << QStringList{QStringLiteral("standard input"), QStringLiteral("line 2, column 2"), QStringLiteral("U+D55C"),
                       QStringLiteral("CP932")};
    // The mark is the encoding's: another encoding gets its own mark, or none.
    const QString excel = QStringLiteral("excel-utf8.csv");
    QTest::newRow("UTF-8 with a mark to CP932: the mark is left out")
        << QStringList{toHalf, autoDetect, QStringLiteral("--output-encoding=CP932"), excel} << none << 0
        << iconvProgram(QStringLiteral(u"品名,ｶﾅ,A\r\n"), cp932) << QStringList{QStringLiteral("1 file read in UTF-8 (1)")};
    QTest::newRow("UTF-8 named, with a mark, to EUC-JP")
        << QStringList{toHalf, QStringLiteral("--encoding=UTF-8"), QStringLiteral("--output-encoding=EUC-JP"), excel}
        << none << 0 << iconvProgram(QStringLiteral(u"品名,ｶﾅ,A\r\n"), QStringLiteral("EUC-JP")) << QStringList();
    QTest::newRow("UTF-8 with a mark to UTF-16: the mark of UTF-16")
        << QStringList{toHalf, QStringLiteral("--output-encoding=UTF-16"), excel} << none << 0
        << QByteArray("\xff\xfe") + iconvProgram(QStringLiteral(u"品名,ｶﾅ,A\r\n"), QStringLiteral("UTF-16LE"))
        << QStringList();
    QTest::newRow("UTF-8 with a mark to UTF-8: kept")
        << QStringList{toHalf, autoDetect, QStringLiteral("--output-encoding=UTF-8"), excel} << none << 0
        << "\xef\xbb\xbf" + QStringLiteral(u"品名,ｶﾅ,A\r\n").toUtf8() << QStringList{QStringLiteral("1 file read in UTF-8 (1)")};
    QTest::newRow("bytes that are not UTF-8 cannot be written in another encoding")
        << QStringList{toHalf, QStringLiteral("--output-encoding=GBK"), QStringLiteral("bad.txt")} << none << 1 << none
        << QStringList{QStringLiteral("bad.txt"), QStringLiteral("offset 2"), QStringLiteral("UTF-8")};
    QTest::newRow("unknown output encoding is a usage error")
        << QStringList{toHalf, QStringLiteral("--output-encoding=NO-SUCH-CODE"), gbk} << none << 2 << none
        << QStringList{QStringLiteral("'--output-encoding'"), QStringLiteral("NO-SUCH-CODE")};
    QTest::newRow("check writes nothing to encode")
        << QStringList{toHalf, QStringLiteral("--check"), QStringLiteral("--output-encoding=UTF-8"), gbk} << none << 2
        << none << QStringList{QStringLiteral("'--output-encoding'")};
    QTest::newRow("help lists --encoding") << QStringList{QStringLiteral("--help")} << none << 0 << none
                                           << QStringList();
}

void TestConvertEncodings::encodings()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, output);
    QFETCH(QStringList, errorWords);

    const Result result = run(m_dir.path(), arguments, {input});
    QCOMPARE(result.exitCode, exitCode);
    if (arguments == QStringList{QStringLiteral("--help")}) {
        for (const char *option : {"--encoding=NAME", "--encoding=auto", "--output-encoding=NAME"})
            QVERIFY2(result.out.contains(option), option);
    }
    else
        QCOMPARE(result.out.toHex(' '), output.toHex(' '));
    if (errorWords.isEmpty())
        QCOMPARE(result.err, QByteArray());
    for (const QString &word : errorWords)
        QVERIFY2(QString::fromUtf8(result.err).contains(word), result.err.constData());
    // One line of warning, not one per read.
    if (result.err.contains("warning"))
        QCOMPARE(result.err.count('\n'), 1);
}

void TestConvertEncodings::markSplitAcrossReads_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QByteArray>("output");

    QTest::newRow("little endian, mark cut in two")
        << QList<QByteArray>{"\xff", QByteArray("\xfe" "A", 2), QByteArray("\0!", 2), QByteArray("\0", 1)}
        << QByteArray("\xff\xfe\x21\xff\x01\xff", 6);
    QTest::newRow("big endian, units cut in two")
        << QList<QByteArray>{"\xfe", QByteArray("\xff\0", 2), QByteArray("A\0", 2), QByteArray(" ", 1)}
        << QByteArray("\xfe\xff\xff\x21\x30\x00", 6);
}

void TestConvertEncodings::markSplitAcrossReads()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QByteArray, output);
    const Result result = run(m_dir.path(), {QStringLiteral("--to-full")}, pieces);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out.toHex(' '), output.toHex(' '));
    QCOMPARE(result.err, QByteArray());
}

void TestConvertEncodings::gb18030FixedInPlace()
{
    const QString file = path(QStringLiteral("fix.txt"));
    writeFile(file, iconvProgram(QStringLiteral(u"代码（ｘ，ｙ）；\n😀ａ\n"), QStringLiteral("GB18030")));
    const Result result = run(m_dir.path(), {QStringLiteral("--to-half"), QStringLiteral("--encoding=GB18030"),
                                             QStringLiteral("-i"), QStringLiteral("fix.txt")});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, QByteArray());
    QCOMPARE(readFile(file), iconvProgram(QStringLiteral(u"代码(x,y);\n😀a\n"), QStringLiteral("GB18030")));
}

void TestConvertEncodings::unencodableLeavesFileAlone()
{
    const QString file = path(QStringLiteral("keep.txt"));
    const QByteArray before = iconvProgram(QStringLiteral(u"abc\nx-y\n"), QStringLiteral("SHIFT_JIS"));
    writeFile(file, before);
    const Result result = run(m_dir.path(), {QStringLiteral("--to-full"), QStringLiteral("--encoding=SHIFT_JIS"),
                                             QStringLiteral("--in-place"), QStringLiteral("keep.txt")});
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.contains("line 2, column 2"), result.err.constData());
    QCOMPARE(readFile(file), before);
    QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("*keep*")}, QDir::Files), QStringList{QStringLiteral("keep.txt")});
}

// UTF-16 text is full of NUL bytes, but its mark tells it from a binary file.
void TestConvertEncodings::utf16FileInTreeIsText()
{
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("tree")));
    writeFile(path(QStringLiteral("tree/notepad.txt")), QByteArray("\xff\xfe" "A\0", 4));
    writeFile(path(QStringLiteral("tree/binary.bin")), QByteArray("A\0B\0", 4));
    const Result result = run(m_dir.path(), {QStringLiteral("--to-full"), QStringLiteral("-i"), QStringLiteral("tree")});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(readFile(path(QStringLiteral("tree/notepad.txt"))), QByteArray("\xff\xfe\x21\xff", 4));
    QCOMPARE(readFile(path(QStringLiteral("tree/binary.bin"))), QByteArray("A\0B\0", 4));
}

// A folder as users have it, one file in each encoding: every file is converted in its
// own and written back in it, as decoding, converting and encoding would; a file of
// random bytes is named and left as it was.
void TestConvertEncodings::autoReadsEachFileInItsOwn()
{
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("mixed")));
    const QString mixed = QStringLiteral(u"UTF-8 ｆｉｌｅ：ＡＢＣ　１２３、中文。\n");
    const struct {
        const char *name;
        QByteArray mark;
        QString text;
        const char *encoding;
    } files[] = {
        {"utf8.txt", {}, mixed, "UTF-8"},
        {"utf8-mark.txt", "\xef\xbb\xbf", mixed, "UTF-8"},
        {"utf16le-mark.txt", "\xff\xfe", mixed, "UTF-16LE"},
        {"gbk.txt", {}, simplified, "GBK"},
        {"big5.txt", {}, traditional, "BIG5"},
        {"cp932.txt", {}, japaneseFromWindows, "CP932"},
        {"euc-jp.txt", {}, japaneseFromUnix, "EUC-JP"},
    };
    for (const auto &file : files) {
        const QString name = QString::fromLatin1(file.name);
        writeFile(path(QStringLiteral("mixed/") + name), file.mark + iconvProgram(file.text, QLatin1String(file.encoding)));
    }
    // No NUL byte, or the walk would pass it by as binary without asking the detector.
    QRandomGenerator random(20261216);
    QByteArray noise(4096, '\0');
    for (char &byte : noise)
        byte = char(1 + random.bounded(255));
    writeFile(path(QStringLiteral("mixed/random.txt")), noise);
    // Text whose encoding is not recognised is never passed by as not text.
    const QByteArray unrecognised = iconvProgram(onlyKanji, QStringLiteral("EUC-JP"));
    writeFile(path(QStringLiteral("mixed/kanji.txt")), unrecognised);
    const QByteArray named = "cannot read 'mixed/kanji.txt': its encoding was not recognised; name it with --encoding=NAME\n";

    const Result check = run(m_dir.path(), {QStringLiteral("--to-half"), QStringLiteral("--check"),
                                            QStringLiteral("--encoding=auto"), QStringLiteral("mixed")});
    // A walk skips what is not text in any encoding it knows, and counts it.
    QCOMPARE(check.exitCode, 5);
    QVERIFY2(check.err.contains("skipped 1 file: 1 not text"), check.err.constData());
    QVERIFY2(check.err.contains(named), check.err.constData());
    QVERIFY2(check.err.contains(", read in BIG5 (1), CP932 (1), EUC-JP (1), GB18030 (1), UTF-16LE (1), UTF-8 (2); "
                                "1 file could not be read\n"),
             check.err.constData());

    const Result result = run(m_dir.path(), {QStringLiteral("--to-half"), QStringLiteral("-i"),
                                             QStringLiteral("--encoding=auto"), QStringLiteral("mixed")});
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.contains(named), result.err.constData());
    QCOMPARE(readFile(path(QStringLiteral("mixed/kanji.txt"))), unrecognised);
    QVERIFY2(result.err.contains("morvik-convert: 7 files read in BIG5 (1), CP932 (1), EUC-JP (1), GB18030 (1), "
                                 "UTF-16LE (1), UTF-8 (2)\n"),
             result.err.constData());
    QVERIFY2(result.err.contains("skipped 1 file: 1 not text"), result.err.constData());
    for (const auto &file : files) {
        const QByteArray expected = file.mark + iconvProgram(halfWidthOf(file.text), QLatin1String(file.encoding));
        QCOMPARE(readFile(path(QStringLiteral("mixed/") + QLatin1String(file.name))).toHex(' '), expected.toHex(' '));
    }
    QCOMPARE(readFile(path(QStringLiteral("mixed/random.txt"))), noise);
}

void TestConvertEncodings::notUtf8Warning_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("hint");

    QTest::newRow("a Windows file: CP932")
        << iconvProgram(japaneseFromWindows, QStringLiteral("CP932")) << QStringLiteral("(it looks like CP932: --encoding=CP932)");
    QTest::newRow("a Simplified Chinese file: GB18030, which reads GBK")
        << iconvProgram(simplified, QStringLiteral("GBK")) << QStringLiteral("(it looks like GB18030: --encoding=GB18030)");
    // Six invalid sequences: a short file once passed without a word.
    QTest::newRow("a short line in GBK")
        << iconvProgram(shortChinese, QStringLiteral("GBK")) << QStringLiteral("(it looks like GB18030: --encoding=GB18030)");
    QTest::newRow("a short line in CP932 with half-width katakana: never GB18030")
        << iconvProgram(shortKatakana, QStringLiteral("CP932")) << QStringLiteral("(it looks like CP932: --encoding=CP932)");
    QTest::newRow("not recognised: kanji alone")
        << iconvProgram(onlyKanji, QStringLiteral("EUC-JP")) << QStringLiteral("(its encoding was not recognised)");
}

// The warning names what the detector recognised, or says that it recognised nothing;
// --check refuses such files as -i does.
void TestConvertEncodings::notUtf8Warning()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, hint);
    writeFile(path(QStringLiteral("legacy.txt")), bytes);

    const Result result = run(m_dir.path(), {QStringLiteral("--to-half"), QStringLiteral("legacy.txt")});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, bytes);
    const QString warning = QString::fromUtf8(result.err);
    QVERIFY2(warning.startsWith(QStringLiteral("morvik-convert: warning: 'legacy.txt' does not look like UTF-8")),
             result.err.constData());
    QVERIFY2(warning.endsWith(QStringLiteral("name it with --encoding= ") + hint + QLatin1Char('\n')), result.err.constData());
    QCOMPARE(result.err.count('\n'), 1);

    // A check refuses it as -i does, which would leave it as it is.
    const Result check = run(m_dir.path(), {QStringLiteral("--to-half"), QStringLiteral("--check"), QStringLiteral("legacy.txt")});
    QVERIFY2(check.err.contains("'legacy.txt' is not text, so it is left as it was"), check.err.constData());
    QCOMPARE(check.exitCode, 1);
}


void TestConvertEncodings::directivesInEveryMode_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("encoding"); // the file's, for iconv
    QTest::addColumn<QString>("outputEncoding"); // what is written, for iconv

    const QString cp932 = QStringLiteral("CP932");
    // The way the library takes for each is in the row's name.
    QTest::newRow("CP932, the iconv fast way") << QStringList{QStringLiteral("--encoding=CP932")} << cp932 << cp932;
    QTest::newRow("GBK, the iconv fast way") << QStringList{QStringLiteral("--encoding=GBK")} << QStringLiteral("GBK")
                                             << QStringLiteral("GBK");
    QTest::newRow("UTF-8 named, the iconv fast way") << QStringList{QStringLiteral("--encoding=utf-8")}
                                                     << QStringLiteral("UTF-8") << QStringLiteral("UTF-8");
    QTest::newRow("UTF-16LE named, through UTF-8")
        << QStringList{QStringLiteral("--encoding=UTF-16LE")} << QStringLiteral("UTF-16LE") << QStringLiteral("UTF-16LE");
    QTest::newRow("CP932 with protection, through UTF-8")
        << QStringList{QStringLiteral("--encoding=CP932"), QStringLiteral("--protect=numbers")} << cp932 << cp932;
    QTest::newRow("CP932 detected") << QStringList{QStringLiteral("--encoding=auto")} << cp932 << cp932;
    QTest::newRow("CP932 written in UTF-8")
        << QStringList{QStringLiteral("--encoding=CP932"), QStringLiteral("--output-encoding=UTF-8")} << cp932
        << QStringLiteral("UTF-8");
}

// A directive keeps its lines in every mode and along every way through the library:
// what -i writes is what standard output, -o and --diff show, and what --check reports.
void TestConvertEncodings::directivesInEveryMode()
{
    QFETCH(QStringList, options);
    QFETCH(QString, encoding);
    QFETCH(QString, outputEncoding);
    const QString text = QStringLiteral(u"ＡＢＣ１ # morvik-disable-line\nＡＢＣ２\n/* morvik-disable */\n"
                                        u"「注意」ＸＹ\n/* morvik-enable */\n注文ＸＹ\n");
    const QString expected = QStringLiteral(u"ＡＢＣ１ # morvik-disable-line\nABC2\n/* morvik-disable */\n"
                                            u"「注意」ＸＹ\n/* morvik-enable */\n注文XY\n");
    const QByteArray input = iconvProgram(text, encoding);
    const QByteArray output = iconvProgram(expected, outputEncoding);
    const QString file = path(QStringLiteral("directives.txt"));
    const QStringList toHalf = QStringList{QStringLiteral("--to-half")} + options;
    const bool rewrites = encoding == outputEncoding;

    writeFile(file, input);
    const Result toStandardOutput = run(m_dir.path(), toHalf + QStringList{QStringLiteral("directives.txt")});
    QCOMPARE(toStandardOutput.exitCode, 0);
    QCOMPARE(toStandardOutput.out.toHex(' '), output.toHex(' '));

    const Result toFile = run(m_dir.path(), toHalf + QStringList{QStringLiteral("-o"), QStringLiteral("out.txt"),
                                                                 QStringLiteral("directives.txt")});
    QCOMPARE(toFile.exitCode, 0);
    QCOMPARE(readFile(path(QStringLiteral("out.txt"))).toHex(' '), output.toHex(' '));
    if (!rewrites)
        return; // --output-encoding goes with neither -i nor --check

    const Result check = run(m_dir.path(), toHalf + QStringList{QStringLiteral("--check"), QStringLiteral("directives.txt")});
    QCOMPARE(check.exitCode, 1);
    QCOMPARE(check.out, QByteArray("directives.txt:2:1: U+FF21 '\xef\xbc\xa1' -> 'A'\n"
                                   "directives.txt:2:2: U+FF22 '\xef\xbc\xa2' -> 'B'\n"
                                   "directives.txt:2:3: U+FF23 '\xef\xbc\xa3' -> 'C'\n"
                                   "directives.txt:2:4: U+FF12 '\xef\xbc\x92' -> '2'\n"
                                   "directives.txt:6:3: U+FF38 '\xef\xbc\xb8' -> 'X'\n"
                                   "directives.txt:6:4: U+FF39 '\xef\xbc\xb9' -> 'Y'\n"));

    const Result diff = run(m_dir.path(), toHalf + QStringList{QStringLiteral("--diff"), QStringLiteral("directives.txt")});
    QCOMPARE(diff.exitCode, 1);
    const QByteArray changedLine = QByteArray("\n-") + iconvProgram(QStringLiteral(u"ＡＢＣ２\n"), encoding) + '+'
                                   + iconvProgram(QStringLiteral(u"ABC2\n"), encoding);
    // The diff's lines end at byte 0A, which in UTF-16 is no line break of its own.
    if (!encoding.startsWith(QStringLiteral("UTF-16"))) {
        QVERIFY2(diff.out.contains(changedLine), diff.out.constData());
        QCOMPARE(diff.out.count("\n-"), 2);
    }

    const Result inPlace = run(m_dir.path(), toHalf + QStringList{QStringLiteral("-i"), QStringLiteral("directives.txt")});
    QCOMPARE(inPlace.exitCode, 0);
    QCOMPARE(readFile(file).toHex(' '), output.toHex(' '));
}

void TestConvertEncodings::diffSplitsWholeUnits_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("mark");
    QTest::addColumn<QString>("encoding"); // of each line, for iconv

    const QByteArray none;
    QTest::newRow("UTF-16LE with a mark") << QStringList{} << QByteArray("\xff\xfe") << QStringLiteral("UTF-16LE");
    QTest::newRow("UTF-16BE with a mark") << QStringList{} << QByteArray("\xfe\xff") << QStringLiteral("UTF-16BE");
    QTest::newRow("UTF-16LE named") << QStringList{QStringLiteral("--encoding=UTF-16LE")} << none << QStringLiteral("UTF-16LE");
    QTest::newRow("UTF-32BE named") << QStringList{QStringLiteral("--encoding=UTF-32BE")} << none << QStringLiteral("UTF-32BE");
    QTest::newRow("UTF-8") << QStringList{} << none << QStringLiteral("UTF-8");
}

// U+FF0A holds a 0A byte in UTF-16 and UTF-32: --diff splits lines only at whole line
// breaks, so it shows what --check finds.
void TestConvertEncodings::diffSplitsWholeUnits()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, mark);
    QFETCH(QString, encoding);
    const QString lines[] = {QStringLiteral(u"Hello, world * 2 = x\n"), QStringLiteral(u"中文\n"),
                             QStringLiteral(u"＊ no break\n"), QStringLiteral(u"end")};
    const QString converted[] = {QStringLiteral(u"Ｈｅｌｌｏ，　ｗｏｒｌｄ　＊　２　＝　ｘ\n"), lines[1],
                                 QStringLiteral(u"＊　ｎｏ　ｂｒｅａｋ\n"), QStringLiteral(u"ｅｎｄ")};
    QByteArray file = mark;
    QByteArray expected = "--- u.txt\n+++ u.txt\n@@ -1,4 +1,4 @@\n-" + mark + iconvProgram(lines[0], encoding) + "+" + mark
                          + iconvProgram(converted[0], encoding) + " " + iconvProgram(lines[1], encoding);
    for (int i = 0; i < 4; ++i)
        file += iconvProgram(lines[i], encoding);
    expected += "-" + iconvProgram(lines[2], encoding) + "-" + iconvProgram(lines[3], encoding)
                + "\n\\ No newline at end of file\n+" + iconvProgram(converted[2], encoding) + "+"
                + iconvProgram(converted[3], encoding) + "\n\\ No newline at end of file\n";
    writeFile(path(QStringLiteral("u.txt")), file);

    const Result diff = run(m_dir.path(), QStringList{QStringLiteral("--to-full"), QStringLiteral("--diff")} + options
                                              + QStringList{QStringLiteral("u.txt")});
    QCOMPARE(diff.out.toHex(' '), expected.toHex(' '));
    QCOMPARE(diff.exitCode, 1);
    const Result check = run(m_dir.path(), QStringList{QStringLiteral("--to-full"), QStringLiteral("--check"), QStringLiteral("-l")}
                                               + options + QStringList{QStringLiteral("u.txt")});
    QCOMPARE(check.out, QByteArray("u.txt\n"));
    QCOMPARE(check.exitCode, 1);
}

QTEST_GUILESS_MAIN(TestConvertEncodings)
#include "tst_convertencodings.moc"
