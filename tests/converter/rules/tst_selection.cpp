#include "engine/characterfilter.h"
#include "engine/pipeline.h"
#include "rules/protection.h"
#include "rules/selection.h"

#include <QTest>

#include <string>

// What converts once the user's options narrow the mapping: the classes, kept
// characters and the full stop's form, then the protection of numbers and addresses,
// fed whole and in small reads, since protection must not depend on where reads end.

using namespace morvik::converter;

Q_DECLARE_METATYPE(morvik::converter::Direction)

namespace {

QString applyMapping(const UnitMapping &mapping, const QString &text)
{
    QString result = text;
    for (QChar &c : result)
        c = QChar(mapping(c.unicode()));
    return result;
}

// Runs the pipeline on text in reads of at most readSize bytes; also collects the
// changes check mode reports, as "line:column:to" items.
QByteArray runPipeline(const UnitMapping &mapping, unsigned protection, const QByteArray &input, std::size_t readSize,
                       QStringList *changes = nullptr)
{
    Pipeline pipeline(mapping, protection, 64);
    qsizetype position = 0;
    const ReadFunction read = [&](unsigned char *buffer, std::size_t size) {
        const qsizetype n = std::min<qsizetype>({qsizetype(size), qsizetype(readSize), input.size() - position});
        std::memcpy(buffer, input.constData() + position, std::size_t(n));
        position += n;
        return long(n);
    };
    QByteArray output;
    const WriteFunction write = [&](const unsigned char *data, std::size_t size) {
        output.append(reinterpret_cast<const char *>(data), qsizetype(size));
        return true;
    };
    if (pipeline.convert(read, write).status != StreamResult::Done)
        qFatal("conversion failed");
    if (changes) {
        position = 0;
        pipeline.check(
            read,
            [&](const Change &change) {
                *changes << QStringLiteral("%1:%2:%3").arg(change.line).arg(change.column).arg(QString::fromStdU16String(change.to));
            },
            false);
    }
    return output;
}

} // namespace

class TestSelection : public QObject
{
    Q_OBJECT

private slots:
    void selection_data();
    void selection();
    void unknownNames();
    void protection_data();
    void protection();
    void longRunsStayBounded();
    void checkPositionsAgree();
};

void TestSelection::selection_data()
{
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<QString>("only");   // empty: every class
    QTest::addColumn<QString>("except"); // empty: none
    QTest::addColumn<QString>("keep");
    QTest::addColumn<bool>("fullWidthPeriod");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    const Direction full = Direction::ToFull;
    const Direction half = Direction::ToHalf;
    const QString none;
    const QString halfText = QStringLiteral("Ab 1,2. (x)!");
    const QString fullText = QString::fromUtf16(u"Ａｂ　１，２。（ｘ）！．");

    QTest::newRow("to full, every class") << full << none << none << none << false << halfText
                                          << QString::fromUtf16(u"Ａｂ　１，２。　（ｘ）！");
    QTest::newRow("to half, every class") << half << none << none << none << false << fullText
                                          << QStringLiteral("Ab 1,2.(x)!.");
    QTest::newRow("to full, letters only") << full << QStringLiteral("letters") << none << none << false << halfText
                                           << QString::fromUtf16(u"Ａｂ 1,2. (ｘ)!");
    QTest::newRow("to half, letters and digits") << half << QStringLiteral("letters,digits") << none << none << false
                                                 << fullText << QString::fromUtf16(u"Ab　1，2。（x）！．");
    QTest::newRow("to full, all but punct") << full << none << QStringLiteral("punct") << none << false << halfText
                                            << QString::fromUtf16(u"Ａｂ　１,２.　(ｘ)!");
    QTest::newRow("to half, punct only, both full stops") << half << QStringLiteral("punct") << none << none << false
                                                          << fullText << QString::fromUtf16(u"Ａｂ　１,２.(ｘ)!.");
    QTest::newRow("to full, all but digits and space") << full << none << QStringLiteral("digits,space") << none << false
                                                       << halfText << QString::fromUtf16(u"Ａｂ 1，2。 （ｘ）！");
    QTest::newRow("to half, space only") << half << QStringLiteral("space") << none << none << false << fullText
                                         << QString::fromUtf16(u"Ａｂ １，２。（ｘ）！．");
    QTest::newRow("only and except together") << full << QStringLiteral("letters,digits") << QStringLiteral("digits")
                                              << none << false << halfText << QString::fromUtf16(u"Ａｂ 1,2. (ｘ)!");
    QTest::newRow("to full, keep given half-width") << full << none << none << QStringLiteral("b(.") << false << halfText
                                                    << QString::fromUtf16(u"Ａb　１，２.　(ｘ）！");
    QTest::newRow("to half, keep given full-width") << half << none << none << QString::fromUtf16(u"ｂ（。") << false
                                                    << fullText << QString::fromUtf16(u"Aｂ 1,2。（x)!.");
    QTest::newRow("to half, keep a half-width full stop keeps both full forms")
        << half << none << none << QStringLiteral(".") << false << fullText << QString::fromUtf16(u"Ab 1,2。(x)!．");
    QTest::newRow("keep characters that never convert") << full << none << none << QString::fromUtf16(u"漢\t")
                                                        << false << QString::fromUtf16(u"漢\ta") << QString::fromUtf16(u"漢\tａ");
    QTest::newRow("full-width period") << full << none << none << none << true << halfText
                                       << QString::fromUtf16(u"Ａｂ　１，２．　（ｘ）！");
    QTest::newRow("full-width period, punct left out") << full << none << QStringLiteral("punct") << none << true
                                                       << halfText << QString::fromUtf16(u"Ａｂ　１,２.　(ｘ)!");
    QTest::newRow("full-width period, full stop kept") << full << none << none << QStringLiteral(".") << true
                                                       << QStringLiteral("a.") << QString::fromUtf16(u"ａ.");
    QTest::newRow("to full, nothing selected") << full << QStringLiteral("space") << QStringLiteral("space") << none
                                               << false << halfText << halfText;
}

void TestSelection::selection()
{
    QFETCH(Direction, direction);
    QFETCH(QString, only);
    QFETCH(QString, except);
    QFETCH(QString, keep);
    QFETCH(bool, fullWidthPeriod);
    QFETCH(QString, input);
    QFETCH(QString, expected);

    Selection selection;
    std::string unknown;
    if (!only.isEmpty())
        selection.classes = parseClasses(only.toStdString(), unknown).value();
    if (!except.isEmpty())
        selection.classes &= ~parseClasses(except.toStdString(), unknown).value();
    selection.keep = parseCharacters(keep.toStdString()).value();
    selection.period = fullWidthPeriod ? Period::FullWidth : Period::Ideographic;

    const UnitMapping mapping = makeMapping(direction, selection);
    QCOMPARE(applyMapping(mapping, input), expected);
    // The streaming filter gives the same, in reads of any size.
    QCOMPARE(runPipeline(mapping, 0, input.toUtf8(), 1), expected.toUtf8());
    QCOMPARE(runPipeline(mapping, 0, input.toUtf8(), 1000), expected.toUtf8());
}

void TestSelection::unknownNames()
{
    std::string unknown;
    QVERIFY(!parseClasses("letters,symbols", unknown));
    QCOMPARE(unknown, std::string("symbols"));
    QVERIFY(!parseClasses("digits,", unknown));
    QCOMPARE(unknown, std::string());
    QVERIFY(!parseProtection("urls,dates", unknown));
    QCOMPARE(unknown, std::string("dates"));
    QCOMPARE(parseProtection("numbers,urls", unknown).value(), unsigned(ProtectNumbers | ProtectUrls));
    // Spaces around a name, as people write lists, are no part of it.
    QCOMPARE(parseProtection(" numbers, urls ", unknown).value(), unsigned(ProtectNumbers | ProtectUrls));
    QCOMPARE(parseClasses("letters, digits", unknown).value(), unsigned(Letters | Digits));
    QCOMPARE(parseAllClasses("\tkana ,hangul", unknown).value(), unsigned(Kana | Hangul));
    QVERIFY(!parseClasses("letters, ", unknown));
    QCOMPARE(unknown, std::string());
    QVERIFY(!parseCharacters("\xff"));
    QVERIFY(!parseCharacters("\xf0\x9f\x98\x80"));
    QVERIFY(makeMapping(Direction::ToHalf, Selection()).isKernel());
}

void TestSelection::protection_data()
{
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<QString>("protect");
    QTest::addColumn<QString>("except");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    const Direction full = Direction::ToFull;
    const Direction half = Direction::ToHalf;
    const QString numbers = QStringLiteral("numbers");
    const QString urls = QStringLiteral("urls");
    const QString both = QStringLiteral("numbers,urls");
    const QString none;

    QTest::newRow("decimal takes the digits' full width") << full << numbers << none << QString::fromUtf16(u"直径1.5cm")
                                                          << QString::fromUtf16(u"直径１．５ｃｍ");
    QTest::newRow("without protection it becomes U+3002") << full << none << none << QStringLiteral("1.5")
                                                           << QString::fromUtf16(u"１。５");
    QTest::newRow("digits left half-width keep a half-width point") << full << numbers << QStringLiteral("digits")
                                                                    << QStringLiteral("x 1.5 2,000")
                                                                    << QString::fromUtf16(u"ｘ　1.5　2,000");
    QTest::newRow("sentence ends after a number, then a line break")
        << full << numbers << none << QStringLiteral("costs 3.\nNext") << QString::fromUtf16(u"ｃｏｓｔｓ　３。\nＮｅｘｔ");
    QTest::newRow("version numbers") << full << numbers << none << QStringLiteral("v1.2.3")
                                     << QString::fromUtf16(u"ｖ１．２．３");
    QTest::newRow("thousands separators") << full << numbers << none << QStringLiteral("1,234,567.")
                                          << QString::fromUtf16(u"１，２３４，５６７。");
    QTest::newRow("full-width number survives to half with digits kept")
        << half << numbers << QStringLiteral("digits") << QString::fromUtf16(u"１．５　１。５　１，５")
        << QString::fromUtf16(u"１．５ １．５ １，５");
    const QString allButDigits = QStringLiteral("letters,punct,space");
    QTest::newRow("only digits to half: the point follows its digit")
        << half << numbers << allButDigits << QString::fromUtf16(u"１５．５ １，０００ １。５")
        << QStringLiteral("15.5 1,000 1.5");
    QTest::newRow("only digits to full: the point follows its digit")
        << full << numbers << allButDigits << QStringLiteral("15.5 1,000 a.b") << QString::fromUtf16(u"１５．５ １，０００ a.b");
    QTest::newRow("full-width number to half") << half << numbers << none << QString::fromUtf16(u"１．５。")
                                               << QStringLiteral("1.5.");
    QTest::newRow("a point between a digit and a letter converts") << full << numbers << none << QStringLiteral("1.a")
                                                                   << QString::fromUtf16(u"１。ａ");
    QTest::newRow("URL with a scheme") << full << urls << none << QStringLiteral("see https://ex.com/a?b=1 now")
                                       << QString::fromUtf16(u"ｓｅｅ　https://ex.com/a?b=1　ｎｏｗ");
    QTest::newRow("URL ending in a full stop") << full << urls << none << QStringLiteral("Go to http://x.org/a.")
                                               << QString::fromUtf16(u"Ｇｏ　ｔｏ　http://x.org/a。");
    QTest::newRow("URL in brackets") << full << urls << none << QStringLiteral("(www.x.org/p)")
                                     << QString::fromUtf16(u"（www.x.org/p）");
    QTest::newRow("URL with its own brackets, then a closing one")
        << full << urls << none << QStringLiteral("(http://w.org/A_(b)).")
        << QString::fromUtf16(u"（http://w.org/A_(b)）。");
    QTest::newRow("URL ends at a full-width character") << full << urls << none
                                                        << QString::fromUtf16(u"http://x.org/a，見る")
                                                        << QString::fromUtf16(u"http://x.org/a，見る");
    QTest::newRow("e-mail address") << full << urls << none << QStringLiteral("mail a.b@c.d.")
                                    << QString::fromUtf16(u"ｍａｉｌ　a.b@c.d。");
    QTest::newRow("not an address: no dot in the domain") << full << urls << none << QStringLiteral("a@b")
                                                          << QString::fromUtf16(u"ａ＠ｂ");
    QTest::newRow("not a URL: scheme without a body") << full << urls << none << QStringLiteral("x:// www.")
                                                      << QString::fromUtf16(u"ｘ：／／　ｗｗｗ。");
    QTest::newRow("both protections") << full << both << none << QStringLiteral("1.5 x@y.io 2.")
                                      << QString::fromUtf16(u"１．５　x@y.io　２。");
    QTest::newRow("a point after another character converts") << full << both << none << QStringLiteral("1\uFFFD.5")
                                                << QString::fromUtf16(u"１\uFFFD。５");
}

void TestSelection::protection()
{
    QFETCH(Direction, direction);
    QFETCH(QString, protect);
    QFETCH(QString, except);
    QFETCH(QString, input);
    QFETCH(QString, expected);

    std::string unknown;
    const unsigned protection = protect.isEmpty() ? 0 : parseProtection(protect.toStdString(), unknown).value();
    Selection selection;
    if (!except.isEmpty())
        selection.classes &= ~parseClasses(except.toStdString(), unknown).value();
    const UnitMapping mapping = makeMapping(direction, selection);
    for (const std::size_t readSize : {std::size_t(1), std::size_t(3), std::size_t(1000)})
        QCOMPARE(QString::fromUtf8(runPipeline(mapping, protection, input.toUtf8(), readSize)), expected);
}

// A run without white space is protected in pieces of bounded size; where the cuts
// fall must not depend on the reads, and no character is split.
void TestSelection::longRunsStayBounded()
{
    const UnitMapping mapping = makeMapping(Direction::ToFull, Selection());
    QByteArray input;
    for (int i = 0; i < 3000; ++i)
        input += i % 7 == 0 ? QByteArray("1.5") : QString::fromUtf16(u"漢").toUtf8();
    const QByteArray whole = runPipeline(mapping, ProtectNumbers, input, input.size());
    QCOMPARE(runPipeline(mapping, ProtectNumbers, input, 1), whole);
    QCOMPARE(runPipeline(mapping, ProtectNumbers, input, 777), whole);
    QVERIFY(QString::fromUtf8(whole).toUtf8() == whole);
    QCOMPARE(QString::fromUtf8(whole).count(QChar(0x3002)) <= 3, true); // at most one per cut
}

// The fast check and the character-by-character one report the same places.
void TestSelection::checkPositionsAgree()
{
    const UnitMapping mapping = makeMapping(Direction::ToHalf, Selection());
    const QByteArray input = QString::fromUtf16(u"ａ漢\n\nxｂ　😀ｃ").toUtf8() + "\xe3\x80\n\x80\xffｄ";
    QStringList fast, slow;
    runPipeline(mapping, 0, input, 5, &fast);
    runPipeline(mapping, ProtectUrls, input, 5, &slow);
    QCOMPARE(fast, slow);
    QCOMPARE(fast, (QStringList{QStringLiteral("1:1:a"), QStringLiteral("3:2:b"), QStringLiteral("3:3: "),
                                QStringLiteral("3:5:c"), QStringLiteral("4:2:d")}));
}

QTEST_GUILESS_MAIN(TestSelection)
#include "tst_selection.moc"
