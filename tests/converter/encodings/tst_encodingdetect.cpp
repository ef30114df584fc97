/*
 * Hands bytes whose encoding is known to the detector and to TextStream, and compares the name
 * found and the bytes written with what each row expects. A _data method fills a table and the
 * method it is named after fetches one row at a time by column name, so names and types must agree
 * between the two. For the stream tests, convertStream pushes the input through in short reads and
 * collects the output, while halfWidthOf and iconvProgram build much of the expected output
 * without the stream. The detector is checked for first, since the rest depends on it.
 */
#include "convert.h"
#include "encodings/encodingdetect.h"
#include "widthconversion.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cstring>

// Each input's own encoding: what the detector recognises, checked with iconv, and
// TextStream reading an input in it (a mark, valid UTF-8, the detector) and writing it
// in the encoding read or another.

using namespace morvik::converter;

namespace {

// Encoding is left to a separate program, so the bytes do not depend on the code being tested. A
// failure ends the whole run through qFatal instead of returning partial bytes, which would turn
// up later as a puzzling mismatch in some row.
QByteArray iconvProgram(const QString &text, const QString &encoding)
{
    QProcess process;
    process.start(QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("UTF-8"), QStringLiteral("-t"), encoding});
    process.write(text.toUtf8());
    // iconv reads standard input until it ends. Without this close it would go on waiting, and
    // waitForFinished would run into its timeout and return false.
    process.closeWriteChannel();
    // False covers a program that did not start or took too long; a nonzero exit code covers text
    // with a character that the target encoding has no place for.
    if (!process.waitForFinished() || process.exitCode() != 0)
        qFatal("iconv cannot write the test text in %s", qPrintable(encoding));
    return process.readAllStandardOutput();
}

const QString japanese = QStringLiteral(u"ﾃｽﾄ用のﾌｧｲﾙです。｢ｾｰﾙ｣ﾎﾟｲﾝﾄ１．５倍のお知らせ。\n"
                                        u"今月の会員様限定キャンペーンでは、すべての商品が対象になります。\n"
                                        u"お問い合わせ：０３－１２３４－５６７８（平日１０時～１８時）\n");
// The ending matters: two rows drop the last two bytes of this text in GBK and count on a two-byte
// 。 standing before a one-byte line feed.
const QString chinese = QStringLiteral(
    u"这是一个简体中文的测试文件。我们用ＧＢＫ编码保存它，然后看看检测器能否认出来。全角字母ＡＢＣ和数字１２３。\n");

// The fixed seed gives the same bytes in each run, so a refusal that turns into a match can be
// reproduced.
QByteArray noise()
{
    QRandomGenerator random(7);
    QByteArray bytes(4096, '\0');
    // bounded leaves out its upper limit: 0 to 254 plus 1 gives 1 to 255, so no zero byte occurs.
    for (char &byte : bytes)
        byte = char(1 + random.bounded(255));
    return bytes;
}

// Status and bytes are kept together because a conversion that fails may already have written
// something, and the tests check that part too.
struct Output {
    morvik::StreamResult result;
    QByteArray bytes;
};

// Converts input in reads of 1000 bytes, so that no read holds all of the first 64 KiB.
Output convertStream(morvik::TextStream &stream, const QByteArray &input)
{
    // Lives outside the reader and is captured by reference, so each call goes on where the last
    // one stopped.
    qsizetype position = 0;
    Output output;
    output.result = stream.convert(
        [&](unsigned char *buffer, std::size_t size) {
            // The smallest of buffer space, 1000 and what is left. With a large enough buffer,
            // 2500 bytes arrive as 1000, 1000 and 500, and then as 0, which tells the stream that
            // the input has ended.
            const qsizetype n = std::min<qsizetype>({qsizetype(size), 1000, input.size() - position});
            std::memcpy(buffer, input.constData() + position, std::size_t(n));
            position += n;
            return long(n);
        },
        [&](const unsigned char *data, std::size_t size) {
            output.bytes.append(reinterpret_cast<const char *>(data), qsizetype(size));
            return true;
        });
    return output;
}

morvik::Options toHalf()
{
    morvik::Options options;
    options.direction = morvik::Direction::ToHalf;
    return options;
}

// Uses the QString routine, where no encoding, read or block boundary plays a part, so the
// stream's bytes are measured against a plain conversion of the whole text.
QString halfWidthOf(const QString &text)
{
    QString result;
    ToHalfWidth(text, result);
    return result;
}

} // namespace

// Qt Test finds the private slots by name: a slot ending in _data runs before its partner, which
// then runs once for each row. Renaming one of a pair separates the test from its table.
class TestEncodingDetect : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void detection_data();
    void detection();
    void names_data();
    void names();
    void autoStream_data();
    void autoStream();
    void publicCall();
    void outputEncoding_data();
    void outputEncoding();
};

// Qt Test runs this before the other slots and skips them if it fails, so a build without a
// detector gives one clear failure and not a failure in row after row.
void TestEncodingDetect::initTestCase()
{
    QVERIFY(haveDetector());
    QVERIFY(morvik::TextStream::canDetect());
}

void TestEncodingDetect::detection_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // False means that more input follows the bytes. The same cut GBK text appears below with both
    // values: with false the half character at the edge is excused and GB18030 is found, with true
    // it counts as a fault and nothing is recognised.
    QTest::addColumn<bool>("atEnd");
    QTest::addColumn<QString>("encoding"); // empty: none recognised

    // What users bring most: a CSV that Excel saved on Windows, product names in
    // half-width katakana. libuchardet recognised neither it nor 96 lines of it.
    const QString excelCsv = QStringLiteral(u"商品コード,商品名,カナ,単価,在庫\r\n"
                                            u"1001,シャンプー,ｼｬﾝﾌﾟｰ,398,12\r\n"
                                            u"1002,リンス,ﾘﾝｽ,398,8\r\n"
                                            u"1003,ボディソープ,ﾎﾞﾃﾞｨｿｰﾌﾟ,498,20\r\n"
                                            u"1004,ハンドクリーム,ﾊﾝﾄﾞｸﾘｰﾑ,680,5\r\n"
                                            u"1005,歯ブラシ,ﾊﾌﾞﾗｼ,150,40\r\n");
    const QString cp932 = QStringLiteral("CP932");
    QTest::newRow("CP932: an Excel CSV with half-width katakana") << iconvProgram(excelCsv, cp932) << true << cp932;
    // The header and the five product lines make six lines, and 16 copies of them make 96.
    QTest::newRow("CP932: the same CSV, 96 lines") << iconvProgram(excelCsv.repeated(16), cp932) << true << cp932;
    QTest::newRow("CP932: katakana in half width alone")
        << iconvProgram(QStringLiteral(u"ｺｰﾄﾞ,ｼｮｳﾋﾝﾒｲ,ﾀﾝｶ\r\n1001,ｼｬﾝﾌﾟｰ,398\r\n1002,ﾘﾝｽ,398\r\n"), cp932) << true
        << cp932;
    // Four lines that libuchardet read as WINDOWS-1252.
    QTest::newRow("CP932: four lines of an address list")
        << iconvProgram(QStringLiteral(u"株式会社ﾃｽﾄ,東京都港区,03-1234-5678\r\n").repeated(4), cp932) << true << cp932;
    QTest::newRow("CP932: Windows prose") << iconvProgram(japanese, cp932) << true << cp932;
    QTest::newRow("strict Shift_JIS is read as CP932 too")
        << iconvProgram(QStringLiteral(u"これは日本語のテストです。全角のＡＢＣと数字１２３。今日はいい天気ですね。\n"),
                        QStringLiteral("SHIFT_JIS"))
        << true << cp932;
    const QString eucJp = QStringLiteral("EUC-JP");
    QTest::newRow("EUC-JP: a line of a manual page")
        << iconvProgram(QStringLiteral(u"ディレクトリの内容ではなくディレクトリ自身を一覧表示する。\n"), eucJp) << true << eucJp;
    QTest::newRow("EUC-JP: katakana in half width")
        << iconvProgram(QStringLiteral(u"ﾌｧｲﾙの一覧を表示します。ｵﾌﾟｼｮﾝは下記を参照\n"), eucJp) << true << eucJp;
    const QByteArray gbk = iconvProgram(chinese, QStringLiteral("GBK"));
    QTest::newRow("GBK: GB18030, which reads it byte for byte") << gbk << true << QStringLiteral("GB18030");
    QTest::newRow("GBK: one short line") << iconvProgram(QStringLiteral(u"更多的细节请参考\n"), QStringLiteral("GBK"))
                                         << true << QStringLiteral("GB18030");
    QTest::newRow("GBK: a CSV")
        << iconvProgram(QStringLiteral(u"姓名,城市,电话\n张伟,北京市,13800000000\n李娜,上海市,13900000000\n"),
                        QStringLiteral("GBK"))
        << true << QStringLiteral("GB18030");
    // The text ends in the two bytes of 。 and a line feed. Dropping two bytes removes the line
    // feed and the second half of 。, so a lone lead byte is left at the end.
    QTest::newRow("a character cut by the end of the window") << gbk.left(gbk.size() - 2) << false
                                                               << QStringLiteral("GB18030");
    QTest::newRow("BIG5: a line of a manual page")
        << iconvProgram(QStringLiteral(u"可以被其他巨集呼叫和分析，並顯示說明。\n"), QStringLiteral("BIG5")) << true
        << QStringLiteral("BIG5");
    QTest::newRow("EUC-KR: a line with spaces between words")
        << iconvProgram(QStringLiteral(u"압축을 해제합니다.\n"), QStringLiteral("EUC-KR")) << true << QStringLiteral("EUC-KR");
    QTest::newRow("CP949: Hangul beyond EUC-KR")
        << iconvProgram(QStringLiteral(u"똠방각하 펲시콜라를 마셨습니다.\n"), QStringLiteral("CP949")) << true
        << QStringLiteral("CP949");
    // None of these characters has a zero byte in UTF-16, so zeros cannot give the byte order
    // away. In the English row after it the high byte of each unit is zero.
    QTest::newRow("UTF-16LE without a mark, CJK only")
        << iconvProgram(QStringLiteral(u"日本語のテキストです。中文文本。"), QStringLiteral("UTF-16LE")) << true
        << QStringLiteral("UTF-16LE");
    QTest::newRow("UTF-16BE without a mark, English")
        << iconvProgram(QStringLiteral(u"Hello, world.\n"), QStringLiteral("UTF-16BE")) << true << QStringLiteral("UTF-16BE");

    // Refused rather than misread.
    QTest::newRow("refused: kanji alone, as well GB2312's hanzi")
        << iconvProgram(QStringLiteral(u"東京都千代田区\n"), eucJp) << true << QString();
    QTest::newRow("refused: one character beyond ASCII")
        << QByteArray("\xc4pfel und Birnen\n") << true << QString();
    QTest::newRow("refused: a character cut by the end of the input") << gbk.left(gbk.size() - 2) << true << QString();
    QTest::newRow("refused: random bytes") << noise() << true << QString();
    // The length has to be given, as the zero bytes would otherwise end the literal early. It is
    // split after 7f because E is a hexadecimal digit and would be taken into the escape.
    QTest::newRow("refused: binary data") << QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\x03\0\x3e\0\x01\0\x82\xa0", 20)
                                          << true << QString();
}

void TestEncodingDetect::detection()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, atEnd);
    QFETCH(QString, encoding);
    const auto found = detectEncoding(reinterpret_cast<const unsigned char *>(bytes.constData()), std::size_t(bytes.size()), atEnd);
    // No answer becomes an empty string, so refused rows go through the same comparison as
    // recognised ones.
    QCOMPARE(QString::fromStdString(found.value_or(std::string())), encoding);
}

void TestEncodingDetect::names_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");

    QTest::newRow("case") << QStringLiteral("utf-8") << QStringLiteral("UTF-8") << true;
    QTest::newRow("no hyphen") << QStringLiteral("utf8") << QStringLiteral("UTF-8") << true;
    QTest::newRow("underscore") << QStringLiteral("Shift_JIS") << QStringLiteral("SHIFT-JIS") << true;
    QTest::newRow("a longer name") << QStringLiteral("UTF-16") << QStringLiteral("UTF-16LE") << false;
    QTest::newRow("another encoding") << QStringLiteral("GBK") << QStringLiteral("GB18030") << false;
}

// Compared in both orders because the answer must not depend on which name comes first. A check
// that one name begins with the other could tell UTF-16 and UTF-16LE apart in one order and miss
// it in the other.
void TestEncodingDetect::names()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(sameEncodingName(a.toStdString(), b.toStdString()), same);
    QCOMPARE(sameEncodingName(b.toStdString(), a.toStdString()), same);
}

void TestEncodingDetect::autoStream_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("readIn"); // empty: not recognised, nothing written
    QTest::addColumn<QByteArray>("output");

    const QString mixed = QStringLiteral(u"ＡＢＣ　中文。\n");
    QTest::newRow("UTF-8") << mixed.toUtf8() << QStringLiteral("UTF-8") << halfWidthOf(mixed).toUtf8();
    // The mark settles the encoding before validity matters: FF cannot occur in valid UTF-8, yet
    // the text is converted around it and both the mark and the FF come out unchanged.
    QTest::newRow("UTF-8 with a mark, other bytes later")
        << QByteArray("\xef\xbb\xbf") + mixed.toUtf8() + "\xff" << QStringLiteral("UTF-8")
        << QByteArray("\xef\xbb\xbf") + halfWidthOf(mixed).toUtf8() + "\xff";
    // After the mark FE FF comes FF 21, which is Ａ; in half width it is 00 41. Both literals carry
    // a length, which the second needs for its zero byte.
    QTest::newRow("UTF-16 big endian with a mark")
        << QByteArray("\xfe\xff\xff\x21", 4) << QStringLiteral("UTF-16BE") << QByteArray("\xfe\xff\x00\x41", 4);
    // The first 64 KiB decide: far past them, text may be anything.
    QTest::newRow("ASCII for 64 KiB, then other bytes")
        << QByteArray(70000, 'a') + "\xff" << QStringLiteral("UTF-8") << QByteArray(70000, 'a') + "\xff";
    // A line has 45 bytes, so 1300 of them make 58500. That leaves 7036 bytes of the first 65536,
    // room enough for the whole Japanese text that follows, and the detector has to find it behind
    // all that ASCII.
    const QByteArray english = QByteArray("The quick brown fox jumps over the lazy dog.\n").repeated(1300);
    QTest::newRow("CP932 after 57 KiB of English")
        << english + iconvProgram(japanese, QStringLiteral("CP932")) << QStringLiteral("CP932")
        << english + iconvProgram(halfWidthOf(japanese), QStringLiteral("CP932"));
    // What the detector calls UTF-8 without being valid: read as UTF-8 is without a name.
    QTest::newRow("UTF-8 to the detector, with bytes that are not")
        << QByteArray("\xe3\x80\x80\xe4\xb8\x88" "EUC-JP\xf5\x97\x87\x80\n") << QStringLiteral("UTF-8")
        << QByteArray(" \xe4\xb8\x88" "EUC-JP\xf5\x97\x87\x80\n");
    // ISO-2022-JP keeps its bytes below 80, so this text is valid UTF-8 as well. The row passes
    // only if the escape sequences count for more than that.
    const QString jis = QStringLiteral(u"ＪＩＳのメールです。\n");
    QTest::newRow("ISO-2022-JP: seven bits with its escapes")
        << iconvProgram(jis, QStringLiteral("ISO-2022-JP")) << QStringLiteral("ISO-2022-JP")
        << iconvProgram(halfWidthOf(jis), QStringLiteral("ISO-2022-JP"));
    // Every byte below 80: valid UTF-8 too.
    const QString kanaAndAscii = QStringLiteral(u"nice の最小値は 4 です。\n");
    QTest::newRow("UTF-16LE without a mark that is valid UTF-8 as well")
        << iconvProgram(kanaAndAscii, QStringLiteral("UTF-16LE")) << QStringLiteral("UTF-16LE")
        << iconvProgram(halfWidthOf(kanaAndAscii), QStringLiteral("UTF-16LE"));
    QTest::newRow("not recognised") << noise() << QString() << QByteArray();
}

void TestEncodingDetect::autoStream()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, readIn);
    QFETCH(QByteArray, output);
    morvik::TextStream stream(toHalf(), std::string(morvik::TextStream::detect));
    // Asked before anything is read, when the encoding is still unknown. The one found later may
    // lack a character, so the answer has to be yes already.
    QVERIFY(stream.mayFailToEncode());
    const Output converted = convertStream(stream, input);
    QCOMPARE(QString::fromStdString(stream.readEncoding()), readIn);
    QCOMPARE(converted.bytes.toHex(' '), output.toHex(' '));
    if (readIn.isEmpty()) {
        QCOMPARE(converted.result.status, morvik::StreamResult::ReadFailed);
        QCOMPARE(converted.result.error, EILSEQ);
        // Without a failure the text is empty and the search finds nothing, so the check fails
        // cleanly and no empty optional is dereferenced.
        QVERIFY(stream.encodingFailure().value_or(morvik::Message("")).text().find("not recognised") != std::string::npos);
    } else {
        QCOMPARE(converted.result.status, morvik::StreamResult::Done);
    }
}

// The library's face answers as --encoding=auto reads, on the first 64 KiB.
void TestEncodingDetect::publicCall()
{
    // The view is built with its size, so zero bytes inside UTF-16 input are passed on and do not
    // end it.
    const auto detect = [](const QByteArray &bytes) {
        return QString::fromStdString(morvik::detectEncoding(std::string_view(bytes.constData(), std::size_t(bytes.size())))
                                          .value_or(std::string()));
    };
    // Empty input is UTF-8 and not a refusal; an empty answer is what unrecognised bytes such as
    // noise give.
    QCOMPARE(detect(QByteArray()), QStringLiteral("UTF-8"));
    QCOMPARE(detect("plain ASCII"), QStringLiteral("UTF-8"));
    QCOMPARE(detect(QByteArray("\xfe\xff\0A", 4)), QStringLiteral("UTF-16BE"));
    QCOMPARE(detect("\xef\xbb\xbf\xff"), QStringLiteral("UTF-8"));
    const QByteArray windows = iconvProgram(japanese, QStringLiteral("CP932"));
    QCOMPARE(detect(windows), QStringLiteral("CP932"));
    QCOMPARE(detect(noise()), QString());
    // Past 64 KiB nothing counts, and a character cut there is no fault.
    QCOMPARE(detect(QByteArray(65535, 'a') + windows), QStringLiteral("UTF-8"));
    // 32767 letters leave 32769 of the 65536 bytes for Japanese. One copy takes 174 bytes in
    // CP932, so 188 copies and 57 bytes fit, and the limit falls between the two bytes of 員.
    // Another length of the Japanese text can move the limit off the middle of a character.
    const QByteArray cut = QByteArray(65535 - 32 * 1024, 'a') + windows.repeated(200);
    QCOMPARE(detect(cut), QStringLiteral("CP932"));
}

void TestEncodingDetect::outputEncoding_data()
{
    QTest::addColumn<QString>("encoding"); // empty: none
    QTest::addColumn<QString>("outputEncoding");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("failure"); // empty: none

    QTest::newRow("CP932 to UTF-8") << QStringLiteral("CP932") << QStringLiteral("UTF-8")
                                    << iconvProgram(japanese, QStringLiteral("CP932")) << halfWidthOf(japanese).toUtf8()
                                    << QString();
    QTest::newRow("UTF-8 to EUC-JP") << QString() << QStringLiteral("EUC-JP") << japanese.toUtf8()
                                     << iconvProgram(halfWidthOf(japanese), QStringLiteral("EUC-JP")) << QString();
    QTest::newRow("the same encoding by another spelling: bytes that are not UTF-8 pass")
        << QString() << QStringLiteral("utf8") << QByteArray("\xff\xef\xbc\xa1") << QByteArray("\xff" "A")
        << QString();
    QTest::newRow("UTF-16 to UTF-8, the mark left out")
        << QString() << QStringLiteral("UTF-8") << QByteArray("\xff\xfe\x21\xff", 4) << QByteArray("A") << QString();
    // The mark takes offsets 0 and 1 and Ａ takes 2 and 3, so the leftover byte is at 4: offsets
    // count from the start of the input, mark included. The A before it has already been written.
    QTest::newRow("an odd last byte is half a character")
        << QString() << QStringLiteral("UTF-8") << QByteArray("\xff\xfe\x21\xff\x41", 5) << QByteArray("A")
        << QStringLiteral("the bytes at offset 4 are not valid UTF-16LE");
    QTest::newRow("a character the output cannot hold")
        << QString() << QStringLiteral("CP932") << QStringLiteral(u"Ａ\n중").toUtf8() << QByteArray("A\n")
        << QStringLiteral("line 2, column 1: U+C911 '중' cannot be written in CP932");
}

void TestEncodingDetect::outputEncoding()
{
    QFETCH(QString, encoding);
    QFETCH(QString, outputEncoding);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, output);
    QFETCH(QString, failure);
    // An empty cell has to become nullopt, meaning that no encoding was named; an optional holding
    // an empty string would name one.
    morvik::TextStream stream(toHalf(), encoding.isEmpty() ? std::nullopt : std::optional(encoding.toStdString()),
                              outputEncoding.toStdString());
    const Output converted = convertStream(stream, input);
    QCOMPARE(converted.bytes.toHex(' '), output.toHex(' '));
    QCOMPARE(QString::fromStdString(stream.encodingFailure().value_or(morvik::Message("")).text()), failure);
    // A character that the output encoding cannot hold ends in ReadFailed just as undecodable
    // input does, so the status does not tell the two apart and the message is compared as well.
    QCOMPARE(converted.result.status, failure.isEmpty() ? morvik::StreamResult::Done : morvik::StreamResult::ReadFailed);
}

// Starts the tests with a core application, so no display is needed. The moc file is included
// after it because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestEncodingDetect)
#include "tst_encodingdetect.moc"
