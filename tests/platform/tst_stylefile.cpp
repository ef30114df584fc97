// The style file reader: what it accepts, and that every damaged or hostile file is
// an error rather than a crash or a huge allocation.

#include "stylefile.h"

#include <QFile>
#include <QtTest>

#include <zlib.h>

// Most cases build a file with WriteStyleFile, sometimes damage it, and pass it to ReadStyleFile.
// Good files are checked field by field, bad ones by a fragment of the error text, so that each is
// refused for the expected reason. Separate cases cover the limit on unpacked size and how palette
// entries are applied to a QPalette.
class TestStyleFile : public QObject
{
    Q_OBJECT

private slots:
    void readsWhatWasWritten();
    void shippedLunaReadsBack();
    void rejects_data();
    void rejects();
    void unpackLimit_data();
    void unpackLimit();
    void zipBombFails();
    void paletteGroups();
};

namespace {

// Header lines, one empty line, then the style sheet. One palette key names only a role and the
// other a group and a role, so both forms are covered, along with upper and lower case hex digits.
const QByteArray goodText = QByteArrayLiteral(
    "Name: Luna\n"
    "Version: 1.0\n"
    "Palette-Window: #ECE9D8\n"
    "Palette-Disabled-Text: #aca899\n"
    "\n"
    "QPushButton { color: black; }\n");

// Packs the text as a whole style file and cuts off the signature, leaving the bare zlib stream.
// sizeof also counts the closing null of the array, hence the minus one.
QByteArray zlibStream(const QByteArray &raw)
{
    return WriteStyleFile(raw).mid(int(sizeof(StyleSignature)) - 1);
}

QByteArray signature()
{
    return QByteArray(StyleSignature);
}

} // namespace

void TestStyleFile::readsWhatWasWritten()
{
    const StyleFileResult result = ReadStyleFile(WriteStyleFile(goodText));
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(result.style.name, QStringLiteral("Luna"));
    QCOMPARE(result.style.version, QStringLiteral("1.0"));
    // The sheet starts right after the empty line, which belongs to neither part.
    QCOMPARE(result.style.styleSheet, QStringLiteral("QPushButton { color: black; }\n"));
    QCOMPARE(result.style.palette.size(), 2);
    // A key without a group applies to all groups. Entries keep the order of the header lines.
    QCOMPARE(result.style.palette[0].group, QPalette::All);
    QCOMPARE(result.style.palette[0].role, QPalette::Window);
    QCOMPARE(result.style.palette[0].rgb, qRgb(0xEC, 0xE9, 0xD8));
    QCOMPARE(result.style.palette[1].group, QPalette::Disabled);
    QCOMPARE(result.style.palette[1].role, QPalette::Text);

    // Header lines written on Windows still read.
    QByteArray crlf = goodText;
    // This turns the separating empty line into "\r\n" as well, so the reader must recognise that
    // as the end of the header.
    crlf.replace("\n", "\r\n");
    QVERIFY(ReadStyleFile(WriteStyleFile(crlf)).ok());
}

void TestStyleFile::shippedLunaReadsBack()
{
    QFile file(QStringLiteral(":/VCLSTYLE/LUNA"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const StyleFileResult result = ReadStyleFile(file.readAll());
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(result.style.name, QStringLiteral("Luna"));
    QCOMPARE(result.style.version, QStringLiteral("1.0"));

    // The packed sheet must equal its source file in full, so a source edited without repacking
    // the resource fails here.
    QFile source(QStringLiteral(MORVIK_LUNA_QSS));
    QVERIFY(source.open(QIODevice::ReadOnly));
    QCOMPARE(result.style.styleSheet, QString::fromUtf8(source.readAll()));
}

void TestStyleFile::rejects_data()
{
    QTest::addColumn<QByteArray>("file");
    // A fragment that the error must contain, not the whole message.
    QTest::addColumn<QString>("error");

    const QByteArray good = WriteStyleFile(goodText);
    // The text ends at the first null byte, as for any C string, so these rows cannot hold
    // embedded nulls.
    auto withText = [](const char *text) { return WriteStyleFile(QByteArray(text)); };

    QTest::newRow("empty file") << QByteArray() << "signature";
    QTest::newRow("short file") << QByteArray("VCL") << "signature";
    QTest::newRow("partial signature") << signature().chopped(1) << "signature";
    // Long enough to hold a signature, so the bytes themselves have to be compared, not just the
    // length.
    QTest::newRow("partial signature, then a stream")
        << QByteArray(signature().chopped(2) + zlibStream(goodText)) << "signature";
    QTest::newRow("signature only") << signature() << "truncated";
    // The stream itself is valid but unpacks to nothing, so the error comes from the header check
    // and not from unpacking.
    QTest::newRow("empty stream") << QByteArray(signature() + zlibStream(QByteArray())) << "empty line";
    QTest::newRow("older signature") << QByteArray("VCL_STYLE 1.0" + zlibStream(goodText)) << "signature";
    QTest::newRow("signature in lower case") << QByteArray("vcl_style 2.0" + zlibStream(goodText)) << "signature";
    QTest::newRow("text instead of a stream") << QByteArray(signature() + "not a zlib stream") << "corrupt";
    // A zlib stream ends in a four-byte checksum; taking six bytes also removes the last two of
    // the compressed data.
    QTest::newRow("stream cut short") << good.chopped(6) << "truncated";
    // The two bytes kept after the signature are the zlib header, with no compressed data behind
    // it.
    QTest::newRow("stream cut after its header") << good.left(signature().size() + 2) << "truncated";
    QByteArray flipped = good;
    // The second byte from the end lies within the four checksum bytes. XOR with a nonzero value
    // is certain to change it, while the compressed data stays intact.
    flipped[flipped.size() - 2] = char(flipped[flipped.size() - 2] ^ 0x55); // in the checksum
    QTest::newRow("checksum does not match") << flipped << "corrupt";
    QTest::newRow("bytes after the stream") << QByteArray(good + "x") << "follows";
    QTest::newRow("two streams") << QByteArray(good + zlibStream(goodText)) << "follows";
    QTest::newRow("not UTF-8") << withText("Name: Lu\xff\xfe" "na\nVersion: 1.0\n\n") << "UTF-8";
    QTest::newRow("header without closing empty line") << withText("Name: Luna\nVersion: 1.0") << "empty line";
    QTest::newRow("no name") << withText("Version: 1.0\n\nQWidget {}") << "missing";
    // A value of nothing but spaces counts as empty.
    QTest::newRow("empty name") << withText("Name:   \nVersion: 1.0\n\n") << "name";
    QTest::newRow("name twice") << withText("Name: Luna\nName: Olive\nVersion: 1.0\n\n") << "repeated";
    QTest::newRow("no version") << withText("Name: Luna\n\n") << "missing";
    QTest::newRow("line without key") << withText("Name: Luna\nVersion: 1.0\njust words\n\n") << "Key: value";
    QTest::newRow("unknown key") << withText("Name: Luna\nVersion: 1.0\nAuthor: me\n\n") << "unknown header key";
    QTest::newRow("unknown palette role") << withText("Name: Luna\nVersion: 1.0\nPalette-Face: #ECE9D8\n\n") << "palette";
    // NoRole is a real QPalette enumerator, so looking the name up in the enum is not enough to
    // refuse it. The same holds for the group Current in the next row.
    QTest::newRow("palette role NoRole") << withText("Name: Luna\nVersion: 1.0\nPalette-NoRole: #ECE9D8\n\n") << "palette";
    QTest::newRow("unknown palette group") << withText("Name: Luna\nVersion: 1.0\nPalette-Current-Text: #000000\n\n") << "palette";
    QTest::newRow("colour by name") << withText("Name: Luna\nVersion: 1.0\nPalette-Window: beige\n\n") << "#rrggbb";
    // QColor would accept this form with alpha, as it would the colour name above; the style
    // format takes six hex digits only.
    QTest::newRow("colour with alpha") << withText("Name: Luna\nVersion: 1.0\nPalette-Window: #ffECE9D8\n\n") << "#rrggbb";
    // Has the right length, seven characters with the #, but number parsers may accept a leading
    // sign, so each digit must be checked.
    QTest::newRow("colour with a sign") << withText("Name: Luna\nVersion: 1.0\nPalette-Window: #+ECE9D\n\n") << "#rrggbb";
}

void TestStyleFile::rejects()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, error);
    const StyleFileResult result = ReadStyleFile(file);
    QVERIFY(!result.ok());
    QVERIFY2(result.error.contains(error), qPrintable(result.error));
}

void TestStyleFile::unpackLimit_data()
{
    // Added to the size of the text to give the limit. The text has 25 header bytes and 204800
    // spaces, 204825 in all: a limit of 204825 passes and 204824 fails.
    QTest::addColumn<qsizetype>("limitOffset");
    QTest::addColumn<bool>("ok");
    QTest::newRow("unpacks to exactly the limit") << qsizetype(0) << true;
    QTest::newRow("one byte over the limit") << qsizetype(-1) << false;
}

void TestStyleFile::unpackLimit()
{
    QFETCH(qsizetype, limitOffset);
    QFETCH(bool, ok);
    // More than one inflate chunk, so the check between chunks is what decides.
    const QByteArray text = "Name: Luna\nVersion: 1.0\n\n" + QByteArray(200 * 1024, ' ');
    const StyleFileResult result = ReadStyleFile(WriteStyleFile(text), text.size() + limitOffset);
    QCOMPARE(result.ok(), ok);
}

void TestStyleFile::zipBombFails()
{
    // 64 MiB of zeros packs into about 64 KiB; reading it must stop at the limit.
    z_stream zs{};
    // The zeroed structure leaves the allocator fields null, which makes zlib use its own
    // allocator.
    QVERIFY(deflateInit(&zs, Z_BEST_COMPRESSION) == Z_OK);
    const QByteArray zeros(1024 * 1024, '\0');
    // Far larger than the packed result, so every deflate call can take all of its input and the
    // buffer never has to be refilled.
    QByteArray packed(1024 * 1024, Qt::Uninitialized);
    zs.next_out = reinterpret_cast<Bytef *>(packed.data());
    zs.avail_out = uInt(packed.size());
    for (int i = 0; i < 64; ++i) {
        // The same block of zeros is fed 64 times, so the test never holds 64 MiB itself. The cast
        // is needed for zlib's non-const pointer; deflate only reads the input.
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
        zs.avail_in = uInt(zeros.size());
        // Only the last round, i == 63, finishes the stream and writes its checksum.
        QVERIFY(deflate(&zs, i == 63 ? Z_FINISH : Z_NO_FLUSH) != Z_STREAM_ERROR);
    }
    packed.truncate(qsizetype(zs.total_out));
    deflateEnd(&zs);

    // No limit is passed, so the default one applies. Zeros are no valid header either, so the
    // "more than" message shows that the size check came first.
    const StyleFileResult result = ReadStyleFile(signature() + packed);
    QVERIFY(!result.ok());
    QVERIFY2(result.error.contains(QLatin1String("more than")), qPrintable(result.error));
}

void TestStyleFile::paletteGroups()
{
    const StyleFileResult read = ReadStyleFile(WriteStyleFile(goodText));
    QVERIFY(read.ok());
    // The base palette has a white Window, so the style's colour cannot be there by chance.
    const QPalette palette = ApplyStylePalette(read.style.palette, QPalette(Qt::black, Qt::white));
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        QCOMPARE(palette.color(group, QPalette::Window), QColor(0xEC, 0xE9, 0xD8));
    // Only the Disabled group changes its Text; Active must still have the colour of the base
    // palette.
    QCOMPARE(palette.color(QPalette::Disabled, QPalette::Text), QColor(0xAC, 0xA8, 0x99));
    QCOMPARE(palette.color(QPalette::Active, QPalette::Text), QPalette(Qt::black, Qt::white).color(QPalette::Active, QPalette::Text));
}

QTEST_GUILESS_MAIN(TestStyleFile)
#include "tst_stylefile.moc"
