/*
 * Runs text through two paths, and requires the bytes that the QString routines and a separate
 * encoder give. The direct path maps units inside Utf16StreamConverter or IconvStreamConverter;
 * the other decodes to UTF-8, runs StreamConverter and encodes again, and there the encoder's
 * finish has to follow the run. Source and Sink stand at the two ends and let a test choose the
 * read size, so that characters, marks and lines are split in awkward places. Further tests check
 * where an error is reported, how bytes are judged not to be UTF-8, and that a probe loses nothing
 * it has looked at.
 */
#include "encodings/iconvtext.h"
#include "encodings/textencoding.h"
#include "engine/utf8widthfilter.h"
#include "widthconversion.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cstring>

// UTF-16 with a byte-order mark and the encodings that iconv knows, converted in
// reads of every awkward size and compared with the QString routines.

using namespace morvik::converter;

namespace {

// Gives the expected text for both paths: the whole string is converted at once, with no bytes,
// reads or blocks involved.
QString converted(const QString &text, Direction direction)
{
    QString result;
    if (direction == Direction::ToFull)
        ToFullWidth(text, result);
    else
        ToHalfWidth(text, result);
    return result;
}

// Splits the units by hand, so a lone surrogate goes in as it is, where an encoder might replace
// or refuse it. Ａ, U+FF21, becomes 21 FF in little endian and FF 21 in big endian.
QByteArray utf16Bytes(const QString &text, ByteOrder order, bool mark)
{
    QByteArray bytes;
    // The mark is put in as an ordinary unit and goes through the same byte order: U+FEFF comes
    // out as FF FE or FE FF.
    const QString all = mark ? QChar(0xFEFF) + text : text;
    for (const QChar c : all) {
        const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xFF);
        bytes += order == ByteOrder::Little ? low : high;
        bytes += order == ByteOrder::Little ? high : low;
    }
    return bytes;
}

// What the iconv program makes of UTF-8 text; the test's own encoder, independent of
// the classes under test.
QByteArray iconvProgram(const QByteArray &utf8, const QString &encoding)
{
    QProcess process;
    process.start(QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("UTF-8"), QStringLiteral("-t"), encoding});
    process.write(utf8);
    process.closeWriteChannel();
    if (!process.waitForFinished() || process.exitCode() != 0)
        qFatal("iconv cannot write the test text in %s", qPrintable(encoding));
    return process.readAllStandardOutput();
}

// Lets a test compare output as text. It checks the output too: bytes that iconv cannot read in
// the encoding end the run.
QByteArray iconvDecoded(const QByteArray &bytes, const QString &encoding)
{
    QProcess process;
    process.start(QStringLiteral("iconv"), {QStringLiteral("-f"), encoding, QStringLiteral("-t"), QStringLiteral("UTF-8")});
    process.write(bytes);
    process.closeWriteChannel();
    if (!process.waitForFinished() || process.exitCode() != 0)
        qFatal("iconv cannot read the output as %s", qPrintable(encoding));
    return process.readAllStandardOutput();
}

// Gives input away in reads of at most readSize bytes.
struct Source {
    QByteArray input;
    // Must be above zero, since a read of no bytes means the end of the input.
    std::size_t readSize;
    // Part of the object, so a Source serves one run; the tests build a new one for each converter
    // or decoder.
    qsizetype position = 0;
    long operator()(unsigned char *buffer, std::size_t size)
    {
        // With 5 bytes and a readSize of 3 the reads give 3, 2 and then 0.
        const qsizetype count = std::min<qsizetype>({qsizetype(size), qsizetype(readSize), input.size() - position});
        std::memcpy(buffer, input.constData() + position, std::size_t(count));
        position += count;
        return long(count);
    }
};

// Holds a pointer, so a converter may copy the Sink and still append to the caller's array. That
// array has to outlive the converter or encoder that holds the Sink.
struct Sink {
    QByteArray *output;
    bool operator()(const unsigned char *data, std::size_t size)
    {
        output->append(reinterpret_cast<const char *>(data), qsizetype(size));
        return true;
    }
};

// The path through UTF-8 that checks and protected text take.
QByteArray throughUtf8(const QByteArray &input, ByteOrder order, Direction direction, std::size_t readSize)
{
    QByteArray output;
    Utf16Decoder decoder(order, Source{input, readSize}, 7);
    Utf16Encoder encoder(order, Sink{&output});
    StreamConverter converter(direction, 5);
    const StreamResult result = converter.run([&](unsigned char *b, std::size_t s) { return decoder.read(b, s); },
                                              [&](const unsigned char *d, std::size_t s) { return encoder.write(d, s); });
    // An odd last byte is half a unit and has no form in UTF-8, so it cannot pass through the
    // converter. It goes straight from the decoder to the encoder, and only after the run, when
    // the decoder has seen the end of the input.
    if (result.status != StreamResult::Done || !encoder.finish(decoder.oddLastByte()))
        qFatal("the UTF-8 path failed");
    return output;
}

// Holds characters in both widths, so there is something to convert in either direction and
// something that already has the wanted width. Kana are kept in a string of their own because one
// of the encodings tested has none.
const QString sampleText = QStringLiteral(u"Ab1.!?,;:()+= z\n。　ＡＢ１！？，；：（）＋＝ ｚ．中文\r\n");
const QString kana = QStringLiteral(u"かなカナ");

} // namespace

class TestTextEncoding : public QObject
{
    Q_OBJECT

private slots:
    void byteOrderMarks_data();
    void byteOrderMarks();
    void utf16_data();
    void utf16();
    void utf16ThroughUtf8MatchesDirect();
    void narrowedMapping();
    void roundTrips_data();
    void roundTrips();
    void directives_data();
    void directives();
    void unencodable_data();
    void unencodable();
    void undecodable_data();
    void undecodable();
    void unknownEncoding();
    void sniffer_data();
    void sniffer();
    void probeGivesBytesBack();
};

void TestTextEncoding::byteOrderMarks_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<int>("order"); // -1: none

    // The literal is split because A is a hexadecimal digit and would be read as part of the
    // escape before it.
    QTest::newRow("little endian") << QByteArray("\xff\xfe" "A", 3) << int(ByteOrder::Little);
    QTest::newRow("big endian") << QByteArray("\xfe\xff\0A", 4) << int(ByteOrder::Big);
    QTest::newRow("UTF-8 mark is not UTF-16") << QByteArray("\xef\xbb\xbf") << -1;
    QTest::newRow("one byte cannot tell") << QByteArray("\xff") << -1;
    QTest::newRow("empty") << QByteArray() << -1;
    QTest::newRow("mark later in the text") << QByteArray("A\xff\xfe") << -1;
}

void TestTextEncoding::byteOrderMarks()
{
    QFETCH(QByteArray, start);
    QFETCH(int, order);
    const auto found = byteOrderMark(reinterpret_cast<const unsigned char *>(start.constData()), std::size_t(start.size()));
    // No mark becomes -1, a value that the rows use for no byte order, so one comparison covers
    // both outcomes.
    QCOMPARE(found ? int(*found) : -1, order);
}

void TestTextEncoding::utf16_data()
{
    QTest::addColumn<int>("order");
    QTest::addColumn<int>("direction");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("tail"); // bytes after the units: an odd last byte

    // A proper pair comes first, then a high and a low surrogate with c between them. Without the
    // c, D800 and DC00 would join into a valid pair and no lone surrogate would be tested.
    const QString surrogates = QStringLiteral(u"a😀b") + QChar(0xD800) + u'c' + QChar(0xDC00);
    for (const ByteOrder order : {ByteOrder::Little, ByteOrder::Big}) {
        const char *name = order == ByteOrder::Little ? "LE" : "BE";
        for (const Direction direction : {Direction::ToFull, Direction::ToHalf}) {
            const char *way = direction == Direction::ToFull ? "to full" : "to half";
            QTest::addRow("%s %s, sample", name, way) << int(order) << int(direction) << sampleText + kana << QByteArray();
            QTest::addRow("%s %s, surrogates", name, way) << int(order) << int(direction) << surrogates << QByteArray();
            // Half a unit at the end is no error when UTF-16 is written back as UTF-16: the test
            // expects the byte unchanged after the converted text.
            QTest::addRow("%s %s, odd last byte", name, way) << int(order) << int(direction) << QStringLiteral(u"A！") << QByteArray("A");
            QTest::addRow("%s %s, mark only", name, way) << int(order) << int(direction) << QString() << QByteArray();
        }
    }
}

void TestTextEncoding::utf16()
{
    QFETCH(int, order);
    QFETCH(int, direction);
    QFETCH(QString, text);
    QFETCH(QByteArray, tail);
    const auto byteOrder = ByteOrder(order);
    const auto way = Direction(direction);
    const QByteArray input = utf16Bytes(text, byteOrder, true) + tail;
    // The mark and the tail are put around the converted text, as both must come through
    // untouched.
    const QByteArray expected = utf16Bytes(converted(text, way), byteOrder, true) + tail;

    // Reads of one byte split the mark and every unit; odd sizes shift the carried byte.
    for (const std::size_t readSize : {std::size_t(1), std::size_t(3), std::size_t(4), std::size_t(7), std::size_t(4096)}) {
        // Five read sizes and three chunk sizes make 15 direct runs for a row, and the path
        // through UTF-8 adds one for each read size. The converter is built anew inside the loop,
        // so no carried byte passes from one run to the next.
        for (const std::size_t chunkSize : {std::size_t(2), std::size_t(5), std::size_t(64)}) {
            QByteArray output;
            Utf16StreamConverter converter(UnitMapping::kernel(way), byteOrder, chunkSize);
            QCOMPARE(converter.run(Source{input, readSize}, Sink{&output}).status, StreamResult::Done);
            QCOMPARE(output.toHex(' '), expected.toHex(' '));
        }
        QCOMPARE(throughUtf8(input, byteOrder, way, readSize).toHex(' '), expected.toHex(' '));
    }
}

// Random units, lone surrogates included, must survive the way through UTF-8 and come
// out as the kernel converts them.
void TestTextEncoding::utf16ThroughUtf8MatchesDirect()
{
    // Fixed, and printed with the round and the input on a mismatch, so a failing case can be run
    // again.
    const quint32 seed = 20261216;
    QRandomGenerator random(seed);
    // About two units in three come from this list, the others from the whole range. FF01 and FF5E
    // are the first and last full-width forms of ASCII and FF5F lies just past them. D83D and DE00
    // make a pair when they happen to meet and are lone surrogates otherwise. FEFF inside the text
    // must stay a character and not be taken for a second mark.
    const char16_t interesting[] = {u'A', u' ', u'.', u'\n', 0x3000, 0x3002, 0xFF01, 0xFF5E, 0xFF5F, 0xD83D, 0xDE00, 0xFEFF, 0x00E9, 0x4E2D};
    for (int round = 0; round < 200; ++round) {
        QString text;
        // 0 to 39 units; at 0 the input is a mark and nothing else.
        const int length = int(random.bounded(40));
        for (int i = 0; i < length; ++i)
            text += QChar(random.bounded(3) == 0 ? char16_t(random.bounded(0x10000)) : interesting[random.bounded(int(std::size(interesting)))]);
        const auto order = random.bounded(2) ? ByteOrder::Little : ByteOrder::Big;
        const auto way = random.bounded(2) ? Direction::ToFull : Direction::ToHalf;
        const QByteArray input = utf16Bytes(text, order, true);
        const QByteArray expected = utf16Bytes(converted(text, way), order, true);
        const QByteArray output = throughUtf8(input, order, way, 1 + random.bounded(9));
        if (output != expected)
            qFatal("seed %u round %d: %s", seed, round, input.toHex(' ').constData());
    }
}

// Single entries are changed after the mapping for the direction has been made, and both
// converters must follow them: A is kept, B still becomes Ｂ, and the full stop becomes the U+FF0E
// set here. The UTF-16 and GBK results come from the same mapping object.
void TestTextEncoding::narrowedMapping()
{
    UnitMapping mapping = UnitMapping::kernel(Direction::ToFull);
    mapping.keep(u'A');
    mapping.set(u'.', 0xFF0E);
    const QString text = QStringLiteral(u"AB.");
    const QString expected = QStringLiteral(u"AＢ．");

    QByteArray utf16;
    Utf16StreamConverter converter(mapping, ByteOrder::Big);
    QCOMPARE(converter.run(Source{utf16Bytes(text, ByteOrder::Big, true), 3}, Sink{&utf16}).status, StreamResult::Done);
    QCOMPARE(utf16, utf16Bytes(expected, ByteOrder::Big, true));

    QByteArray gbk;
    IconvStreamConverter iconvConverter(QStringLiteral("GBK").toStdString(), mapping, 64);
    QVERIFY(!iconvConverter.run(Source{iconvProgram(text.toUtf8(), QStringLiteral("GBK")), 1}, Sink{&gbk}).error);
    QCOMPARE(gbk, iconvProgram(expected.toUtf8(), QStringLiteral("GBK")));
}

void TestTextEncoding::roundTrips_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<int>("direction");
    QTest::addColumn<QString>("text");

    // glibc's BIG5 has no kana.
    const QStringList encodings = {QStringLiteral("GB18030"), QStringLiteral("GBK"), QStringLiteral("BIG5"),
                                   QStringLiteral("SHIFT_JIS"), QStringLiteral("CP932"), QStringLiteral("EUC-JP"),
                                   QStringLiteral("EUC-KR"), QStringLiteral("UTF-16LE"), QStringLiteral("UTF-16BE")};
    for (const QString &encoding : encodings) {
        // Kana would make iconvProgram end the whole run for BIG5, so that encoding gets the
        // sample alone.
        const QString text = encoding == QStringLiteral("BIG5") ? sampleText : sampleText + kana;
        QTest::addRow("%s to full", qPrintable(encoding)) << encoding << int(Direction::ToFull) << text;
        QTest::addRow("%s to half", qPrintable(encoding)) << encoding << int(Direction::ToHalf) << text;
    }
    // Two characters in one code, which the encoder must see together.
    const QString combining = sampleText + kana + QStringLiteral(u"Ê̄ê̌Ê");
    // Ê and ê with a mark after them share a code with it, while the last Ê stands alone. An
    // encoder cannot know which case it has until the next character or the end of the input
    // comes, so it has to hold the letter back.
    QTest::newRow("BIG5-HKSCS combining, to full") << QStringLiteral("BIG5-HKSCS") << int(Direction::ToFull) << combining;
    QTest::newRow("BIG5-HKSCS combining, to half") << QStringLiteral("BIG5-HKSCS") << int(Direction::ToHalf) << combining;
    // Escape sequences switch between character sets: a state carried from block to block.
    QTest::newRow("ISO-2022-JP, to full") << QStringLiteral("ISO-2022-JP") << int(Direction::ToFull) << sampleText + kana;
    QTest::newRow("ISO-2022-JP, to half") << QStringLiteral("ISO-2022-JP") << int(Direction::ToHalf) << sampleText + kana;
}

void TestTextEncoding::roundTrips()
{
    if (!haveIconv())
        QSKIP("this build has no iconv");
    QFETCH(QString, encoding);
    QFETCH(int, direction);
    QFETCH(QString, text);
    const auto way = Direction(direction);
    const std::string name = encoding.toStdString();
    // A text long enough to span several decoding blocks and reads.
    QString longText;
    for (int i = 0; i < 2000; ++i)
        longText += text;
    for (const QString &input : {text, longText}) {
        const QByteArray encoded = iconvProgram(input.toUtf8(), encoding);
        const QByteArray expected = iconvProgram(converted(input, way).toUtf8(), encoding);
        // One byte at a time splits each multibyte character, 5 shifts the splits about, and
        // 100000 hands over the short text in one read.
        for (const std::size_t readSize : {std::size_t(1), std::size_t(5), std::size_t(100000)}) {
            QByteArray output;
            IconvStreamConverter converter(name, UnitMapping::kernel(way), 97);
            const EncodedResult result = converter.run(Source{encoded, readSize}, Sink{&output});
            QVERIFY(!result.error);
            QCOMPARE(result.stream.status, StreamResult::Done);
            // The message names the path and the read size, because a row makes 12 such
            // comparisons: two texts, three read sizes and two paths.
            QVERIFY2(output == expected, qPrintable(QStringLiteral("direct, reads of %1").arg(readSize)));

            // Decoded to UTF-8, converted there and encoded back, as checks and
            // protected text go.
            QByteArray viaUtf8;
            IconvDecoder decoder(name, Source{encoded, readSize}, 13);
            IconvEncoder encoder(name, Sink{&viaUtf8});
            StreamConverter utf8(way, 11);
            const StreamResult utf8Result = utf8.run([&](unsigned char *b, std::size_t s) { return decoder.read(b, s); },
                                                     [&](const unsigned char *d, std::size_t s) { return encoder.write(d, s); });
            QCOMPARE(utf8Result.status, StreamResult::Done);
            // Has to come after the run and before the comparison. What the encoding still owes at
            // the end is due now, such as the escape back to ASCII in ISO-2022-JP after a text
            // that ends in kana, or a letter held back for a combining mark.
            QVERIFY(encoder.finish());
            QVERIFY2(viaUtf8 == expected, qPrintable(QStringLiteral("through UTF-8, reads of %1").arg(readSize)));
        }
    }
}

void TestTextEncoding::directives_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::newRow("CP932") << QStringLiteral("CP932");
    QTest::newRow("GBK") << QStringLiteral("GBK");
    QTest::newRow("EUC-JP") << QStringLiteral("EUC-JP");
}

// The fast way of the named encodings keeps what a directive keeps, wherever reads and
// blocks end: a directive at the end of a line longer than a read keeps all of it.
void TestTextEncoding::directives()
{
    if (!haveIconv())
        QSKIP("this build has no iconv");
    QFETCH(QString, encoding);
    // The 300 letters take 600 bytes in these encodings, and the directive that protects them
    // comes after them. With reads of 5 bytes it arrives some 120 reads after the line began, so
    // the line cannot be written converted before its end is known.
    const QString longLine = QString(300, QChar(u'Ａ')) + QStringLiteral(u"中文 // morvik-disable-line\n");
    // ＡＢ is converted, ＣＤ is kept by the line above it, ＥＦ is converted again, and Ｇ is kept
    // between disable and enable. Ｈ has no line feed after it, so the end of the input must also
    // release a line that was held back.
    const QString text = longLine + QStringLiteral(u"ＡＢ\n# morvik-disable-next-line\nＣＤ\nＥＦ\n/* morvik-disable */\nＧ\n"
                                                   u"/* morvik-enable */\nＨ");
    const QString expected = longLine + QStringLiteral(u"AB\n# morvik-disable-next-line\nＣＤ\nEF\n/* morvik-disable */\nＧ\n"
                                                       u"/* morvik-enable */\nH");
    const QByteArray input = iconvProgram(text.toUtf8(), encoding);
    for (const std::size_t readSize : {std::size_t(1), std::size_t(5), std::size_t(100000)}) {
        QByteArray output;
        IconvStreamConverter converter(encoding.toStdString(), UnitMapping::kernel(Direction::ToHalf), 97);
        QVERIFY(converter.readsDirectives());
        const EncodedResult result = converter.run(Source{input, readSize}, Sink{&output});
        QVERIFY(!result.error);
        QCOMPARE(QString::fromUtf8(iconvDecoded(output, encoding)), expected);
    }
    // UTF-16LE makes the same class answer no, so a caller has to ask before relying on it to keep
    // protected text.
    QVERIFY(!IconvStreamConverter("UTF-16LE", UnitMapping::kernel(Direction::ToHalf)).readsDirectives());
}

void TestTextEncoding::unencodable_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<uint>("character");

    // glibc's SHIFT_JIS maps 0x817C to U+2212, so U+FF0D has no place in it.
    QTest::newRow("minus in SHIFT_JIS") << QStringLiteral("SHIFT_JIS") << QStringLiteral(u"ab\nc中-d") << 2 << 3 << 0xFF0Du;
    // The 5000 letters before the line feed make the count of lines and columns go on over many
    // reads and blocks; the column has to start again at 1 after them.
    QTest::newRow("after a long first line") << QStringLiteral("EUC-JP") << QString(QString(5000, u'x') + u'\n' + u'-')
                                             << 2 << 1 << 0xFF0Du;
    QTest::newRow("bracket in BIG5") << QStringLiteral("BIG5") << QStringLiteral(u"中文 [") << 1 << 4 << 0xFF3Bu;
}

void TestTextEncoding::unencodable()
{
    if (!haveIconv())
        QSKIP("this build has no iconv");
    QFETCH(QString, encoding);
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(uint, character);
    const std::string name = encoding.toStdString();
    const QByteArray encoded = iconvProgram(text.toUtf8(), encoding);

    IconvStreamConverter converter(name, UnitMapping::kernel(Direction::ToFull), 64);
    // Asked before the run, so a caller can know in advance that the output may break off.
    QVERIFY(converter.mayFailToEncode());
    QByteArray output;
    const EncodedResult result = converter.run(Source{encoded, 3}, Sink{&output});
    // QVERIFY leaves the method when it fails, so the lines below may use the error without
    // looking again whether there is one.
    QVERIFY(result.error);
    QCOMPARE(result.error->kind, EncodingError::Unencodable);
    QCOMPARE(int(result.error->line), line);
    QCOMPARE(int(result.error->column), column);
    QCOMPARE(uint(result.error->character), character);

    QByteArray viaUtf8;
    IconvDecoder decoder(name, Source{encoded, 3});
    IconvEncoder encoder(name, Sink{&viaUtf8});
    StreamConverter utf8(Direction::ToFull, 16);
    const StreamResult utf8Result = utf8.run([&](unsigned char *b, std::size_t s) { return decoder.read(b, s); },
                                             [&](const unsigned char *d, std::size_t s) { return encoder.write(d, s); });
    // StreamConverter can tell no more than that its writer failed, with EILSEQ as the reason. The
    // position and the character have to be asked of the encoder, and they must agree with those
    // of the direct path.
    QCOMPARE(utf8Result.status, StreamResult::WriteFailed);
    QCOMPARE(utf8Result.error, EILSEQ);
    QVERIFY(encoder.error());
    QCOMPARE(int(encoder.error()->line), line);
    QCOMPARE(int(encoder.error()->column), column);
    QCOMPARE(uint(encoder.error()->character), character);
    QVERIFY(QString::fromStdString(encoder.error()->describe(name).text()).contains(encoding));
}

void TestTextEncoding::undecodable_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("offset");

    QTest::newRow("invalid GBK pair") << QStringLiteral("GBK") << QByteArray("ab\xd6\xd0\xff\xff" "cd") << 4;
    // 81 30 begins a four-byte character that never ends. The offset is 1, where the character
    // starts, and not 3, where the input stops.
    QTest::newRow("cut short at the end") << QStringLiteral("GB18030") << QByteArray("A\x81\x30") << 1;
    QTest::newRow("far into the input") << QStringLiteral("SHIFT_JIS") << QByteArray(70000, 'x') + "\xa0" << 70000;
    // The units are 0061, D800 and 0062, and the lone surrogate begins at byte 2. The length is
    // given because of the zero bytes, and the literal is split because b is a hexadecimal digit.
    QTest::newRow("lone surrogate in UTF-16LE") << QStringLiteral("UTF-16LE") << QByteArray("a\0\0\xd8" "b\0", 6) << 2;
}

void TestTextEncoding::undecodable()
{
    if (!haveIconv())
        QSKIP("this build has no iconv");
    QFETCH(QString, encoding);
    QFETCH(QByteArray, input);
    QFETCH(int, offset);
    const std::string name = encoding.toStdString();
    for (const std::size_t readSize : {std::size_t(1), std::size_t(100000)}) {
        QByteArray output;
        IconvStreamConverter converter(name, UnitMapping::kernel(Direction::ToHalf), 1024);
        const EncodedResult result = converter.run(Source{input, readSize}, Sink{&output});
        QVERIFY(result.error);
        QCOMPARE(result.error->kind, EncodingError::Undecodable);
        QCOMPARE(int(result.error->offset), offset);
        // Nothing in these rows changes on the way to half width, so what was written before the
        // error must be the beginning of the input. A row with full-width text would break this
        // check.
        QVERIFY(input.startsWith(output));

        IconvDecoder decoder(name, Source{input, readSize}, 64);
        unsigned char buffer[256];
        long got;
        // The decoded text is thrown away; the loop is there to reach the value that ends it,
        // since 0 would mean a normal end and -1 means an error.
        while ((got = decoder.read(buffer, sizeof buffer)) > 0) {
        }
        QCOMPARE(got, -1L);
        QCOMPARE(errno, EILSEQ);
        QVERIFY(decoder.error());
        QCOMPARE(int(decoder.error()->offset), offset);
    }
}

// The constructor has to throw, before there is any input to read. This test also runs without
// iconv: the message then has to mention iconv, and otherwise the encoding that was asked for.
void TestTextEncoding::unknownEncoding()
{
    const auto mapping = UnitMapping::kernel(Direction::ToFull);
    try {
        IconvStreamConverter converter("NO-SUCH-ENCODING", mapping);
        QFAIL("an unknown encoding was accepted");
    } catch (const std::invalid_argument &error) {
        QVERIFY(std::string(error.what()).find(haveIconv() ? "NO-SUCH-ENCODING" : "iconv") != std::string::npos);
    }
}

void TestTextEncoding::sniffer_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<bool>("atEnd");
    QTest::addColumn<int>("invalid");
    QTest::addColumn<bool>("notUtf8");

    QTest::newRow("ASCII") << QByteArray("plain text\n") << true << 0 << false;
    QTest::newRow("UTF-8 Chinese") << QStringLiteral(u"中文，全角。").repeated(100).toUtf8() << true << 0 << false;
    // Four stray bytes in each of two copies make 8, which still passes as UTF-8; the next row has
    // 9 and does not.
    QTest::newRow("a few stray Latin-1 bytes") << QByteArray("caf\xe9 na\xefve r\xe9sum\xe9 ").repeated(2) << true << 8
                                               << false;
    QTest::newRow("one more is too many") << QByteArray("caf\xe9 ").repeated(9) << true << 9 << true;
    // Each of the four bytes could begin a sequence, but none is followed by a continuation byte,
    // so each counts as an error of its own: 4 times 10 is 40.
    QTest::newRow("GBK Chinese") << QByteArray("\xd6\xd0\xce\xc4").repeated(10) << true << 40 << true;
    // One byte of the three-byte character lies inside the window. As more input follows, it is
    // not counted; in the row after this one the input ends inside a character, and the two bytes
    // left over count as 2.
    QTest::newRow("sequence cut by the window is no error")
        << QByteArray(Utf8Sniffer::window - 1, 'x') + "\xe4\xb8\xad" << false << 0 << false;
    QTest::newRow("sequence cut by the end of input is one")
        << QByteArray("ab\xe4\xb8") << true << 2 << false;
}

void TestTextEncoding::sniffer()
{
    QFETCH(QByteArray, start);
    QFETCH(bool, atEnd);
    QFETCH(int, invalid);
    QFETCH(bool, notUtf8);
    // Keeps its state from one feed to the next. The Chinese row has 1800 bytes of three-byte
    // characters, so the first piece of 1000 ends one byte into a character, which must not count
    // as an error.
    Utf8Sniffer sniffer;
    // Fed in pieces, as reads come.
    for (qsizetype i = 0; i < start.size(); i += 1000)
        sniffer.feed(reinterpret_cast<const unsigned char *>(start.constData() + i), std::size_t(std::min<qsizetype>(1000, start.size() - i)));
    QCOMPARE(int(sniffer.invalidSequences(atEnd)), invalid);
    QCOMPARE(sniffer.clearlyNotUtf8(atEnd), notUtf8);
}

void TestTextEncoding::probeGivesBytesBack()
{
    // Reads of one byte make the probe read twice before it holds the two bytes asked for.
    InputProbe probe(Source{QByteArray("\xff\xfe" "A\0B\0", 6), 1});
    QVERIFY(probe.fill(2));
    QCOMPARE(probe.size(), std::size_t(2));
    // Looking at the held bytes must not use them up: the loop below has to get the mark first and
    // then the rest of the source, six bytes in all through a buffer of four.
    QVERIFY(byteOrderMark(probe.data(), probe.size()) == ByteOrder::Little);
    QByteArray all;
    unsigned char buffer[4];
    long got;
    while ((got = probe.read(buffer, sizeof buffer)) > 0)
        all.append(reinterpret_cast<const char *>(buffer), got);
    QCOMPARE(all, QByteArray("\xff\xfe" "A\0B\0", 6));
}

QTEST_GUILESS_MAIN(TestTextEncoding)
#include "tst_textencoding.moc"
