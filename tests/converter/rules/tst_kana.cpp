#include "convert.h"

#include <QTest>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <string>
#include <vector>

// The classes beyond the routines' table (kana, symbols, hangul) and --unicode,
// against Unicode's own data as ICU reads it: every code point's width decomposition,
// and canonical composition for the voiced marks. Then the named cases, --keep, and
// a katakana and its mark split at every place a read can end.

using morvik::Direction;
using morvik::OptionParser;
using morvik::Options;

Q_DECLARE_METATYPE(morvik::Direction)

namespace {

constexpr char16_t halfMarks[] = {0xFF9E, 0xFF9F};

// Options from command-line words ("--only=kana", "--unicode").
Options optionsOf(Direction direction, const QStringList &words)
{
    OptionParser parser;
    for (const QString &word : words) {
        const qsizetype equals = word.indexOf(QLatin1Char('='));
        const std::string name = word.left(equals).toStdString();
        parser.set(name, equals < 0 ? std::string() : word.mid(equals + 1).toStdString());
    }
    return parser.finish(direction);
}

std::u16string u16(const QString &text)
{
    return text.toStdU16String();
}

QString q(const std::u16string &text)
{
    return QString::fromStdU16String(text);
}

// The one character of a <wide> or <narrow> decomposition, or 0.
char16_t widthPartner(char16_t c)
{
    const int type = u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE);
    if (type != U_DT_WIDE && type != U_DT_NARROW)
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfkd = icu::Normalizer2::getNFKDInstance(status);
    icu::UnicodeString decomposition;
    if (U_FAILURE(status) || !nfkd->getRawDecomposition(c, decomposition) || decomposition.length() != 1)
        return 0;
    return char16_t(decomposition.charAt(0));
}

const icu::Normalizer2 &nfc()
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *instance = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        qFatal("ICU has no NFC data");
    return *instance;
}

// What Unicode's width pairs make of each unit in one direction: the unit itself when
// it has no pair. Towards half width, a katakana that a voiced mark composes becomes
// the half-width forms of its canonical decomposition.
std::vector<std::u16string> unicodeTable(Direction direction)
{
    std::vector<std::u16string> table(0x10000);
    for (char32_t c = 0; c < 0x10000; ++c)
        table[c] = std::u16string(1, char16_t(c));
    for (char32_t c = 0; c < 0x10000; ++c) {
        const char16_t partner = widthPartner(char16_t(c));
        if (!partner)
            continue;
        const bool narrow = u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE) == U_DT_NARROW;
        const char16_t half = narrow ? char16_t(c) : partner;
        const char16_t full = narrow ? partner : char16_t(c);
        if (direction == Direction::ToFull)
            table[half] = std::u16string(1, full);
        else
            table[full] = std::u16string(1, half);
    }
    if (direction == Direction::ToHalf) {
        for (char32_t c = 0; c < 0x10000; ++c) {
            icu::UnicodeString parts;
            if (!nfc().getRawDecomposition(c, parts) || parts.length() != 2)
                continue;
            const auto base = char16_t(parts.charAt(0));
            const auto mark = char16_t(parts.charAt(1));
            if ((mark == 0x3099 || mark == 0x309A) && table[base][0] != base)
                table[c] = table[base] + table[mark];
        }
    }
    return table;
}

bool onALine(char32_t c)
{
    return c != u'\n' && (c < 0xD800 || c > 0xDFFF);
}

// Converts every unit but the surrogates and LF on a line of its own, and splits the
// result.
std::vector<std::u16string> convertEachUnit(const Options &options)
{
    std::u16string text;
    for (char32_t c = 0; c < 0x10000; ++c) {
        if (onALine(c))
            text += std::u16string{char16_t(c), u'\n'};
    }
    const std::u16string converted = morvik::convert(text, options);
    std::vector<std::u16string> lines(1);
    for (const char16_t c : converted) {
        if (c == u'\n')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    return lines;
}

} // namespace

class TestKana : public QObject
{
    Q_OBJECT

private slots:
    void unicodePairs_data();
    void unicodePairs();
    void everyKatakanaWithEachMark_data();
    void everyKatakanaWithEachMark();
    void namedCases_data();
    void namedCases();
    void optionErrors_data();
    void optionErrors();
    void keepWarnings_data();
    void keepWarnings();
    void splitAtEveryRead_data();
    void splitAtEveryRead();
    void neverPartedAtPieceCuts();
    void fastPathsAgree_data();
    void fastPathsAgree();
};

void TestKana::unicodePairs_data()
{
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<bool>("unicode");
    QTest::newRow("to full, --unicode") << Direction::ToFull << true;
    QTest::newRow("to half, --unicode") << Direction::ToHalf << true;
    QTest::newRow("to full, every class") << Direction::ToFull << false;
    QTest::newRow("to half, every class") << Direction::ToHalf << false;
}

// --unicode makes exactly Unicode's pairs; every class without it differs only in the
// full stop's forms.
void TestKana::unicodePairs()
{
    QFETCH(Direction, direction);
    QFETCH(bool, unicode);
    const Options options = unicode ? optionsOf(direction, {QStringLiteral("--unicode")})
                                    : optionsOf(direction, {QStringLiteral("--add=kana,symbols,hangul")});
    std::vector<std::u16string> expected = unicodeTable(direction);
    if (!unicode) {
        if (direction == Direction::ToFull) {
            expected[u'.'] = u"\u3002";
        } else {
            expected[0x3002] = u".";
        }
    }
    const std::vector<std::u16string> got = convertEachUnit(options);
    std::size_t line = 0;
    for (char32_t c = 0; c < 0x10000; ++c) {
        if (!onALine(c))
            continue;
        if (got[line] != expected[c])
            QFAIL(qPrintable(QStringLiteral("U+%1 became '%2', not '%3'")
                                 .arg(unsigned(c), 4, 16, QLatin1Char('0'))
                                 .arg(q(got[line]), q(expected[c]))));
        ++line;
    }
}

void TestKana::everyKatakanaWithEachMark_data()
{
    QTest::addColumn<bool>("unicode");
    QTest::newRow("kana class") << false;
    QTest::newRow("--unicode") << true;
}

// Each half-width katakana followed by each mark: the one precomposed katakana that
// canonical composition gives, or the full-width katakana and the combining mark; a
// check reports the pair once, with both characters.
void TestKana::everyKatakanaWithEachMark()
{
    QFETCH(bool, unicode);
    const Options options = optionsOf(Direction::ToFull, {unicode ? QStringLiteral("--unicode") : QStringLiteral("--only=kana")});
    const morvik::Converter converter(options);
    int composed = 0;
    for (char16_t half = 0xFF66; half <= 0xFF9D; ++half) {
        for (const char16_t mark : halfMarks) {
            const char16_t base = widthPartner(half);
            const char16_t combining = widthPartner(mark);
            const UChar32 joined = nfc().composePair(base, combining);
            const std::u16string expected =
                joined >= 0 ? std::u16string(1, char16_t(joined)) : std::u16string{base, combining};
            const std::u16string input{half, mark};
            QCOMPARE(q(converter.convert(input)), q(expected));
            QCOMPARE(QString::fromStdString(converter.convert(QString::fromStdU16String(input).toStdString())), q(expected));
            std::vector<morvik::Change> changes;
            converter.check(q(input).toStdString(), [&](const morvik::Change &change) { changes.push_back(change); });
            if (joined >= 0) {
                ++composed;
                QCOMPARE(changes.size(), std::size_t(1));
                QCOMPARE(q(changes[0].from), q(input));
                QCOMPARE(q(changes[0].to), q(expected));
            } else {
                QCOMPARE(changes.size(), std::size_t(2));
            }
        }
    }
    QCOMPARE(composed, 28); // 23 voiced, 5 semi-voiced
}

void TestKana::namedCases_data()
{
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    const Direction full = Direction::ToFull;
    const Direction half = Direction::ToHalf;
    const QStringList kana{QStringLiteral("--only=kana")};
    const QStringList addKana{QStringLiteral("--add=kana")};
    const auto s = [](const char16_t *text) { return QString::fromUtf16(text); };
    const auto keep = [](const char16_t *chars) -> QString { return QStringLiteral("--keep=") + QString::fromUtf16(chars); };

    QTest::newRow("the example") << full << kana << s(u"ｶﾞｲﾄﾞﾌﾞｯｸ") << s(u"ガイドブック");
    QTest::newRow("semi-voiced, vu, wa and wo with a mark") << full << kana << s(u"ﾊﾟｳﾞﾜﾞｦﾞ") << s(u"パヴヷヺ");
    QTest::newRow("lone marks become the combining ones") << full << kana << s(u"ﾞxﾟ") << s(u"\u3099x\u309A");
    QTest::newRow("a mark that no katakana takes") << full << kana << s(u"ｱﾞﾝﾟ") << s(u"ア\u3099ン\u309A");
    QTest::newRow("two marks: the second stays alone") << full << kana << s(u"ｶﾞﾞ") << s(u"ガ\u3099");
    QTest::newRow("prolonged sound mark and punctuation") << full << kana << s(u"ｰ｡｢｣､･") << s(u"ー。「」、・");
    QTest::newRow("a full-width katakana keeps a half-width mark apart") << full << kana << s(u"カﾞ") << s(u"カ\u3099");
    QTest::newRow("added to the default classes") << full << addKana << s(u"A ｶﾞ.") << s(u"Ａ　ガ。");
    QTest::newRow("the default classes leave kana alone") << full << QStringList() << s(u"ｶﾞ｡A") << s(u"ｶﾞ｡Ａ");
    QTest::newRow("to half, precomposed") << half << kana << s(u"ガイドブック") << s(u"ｶﾞｲﾄﾞﾌﾞｯｸ");
    QTest::newRow("to half, vu, wa and wo with a mark") << half << kana << s(u"ヴヷヺパ") << s(u"ｳﾞﾜﾞｦﾞﾊﾟ");
    QTest::newRow("to half, combining marks") << half << kana << s(u"カ\u3099\u309A") << s(u"ｶﾞﾟ");
    QTest::newRow("to half, no half-width form") << half << kana << s(u"ヰヱヵヶヮヸヾ") << s(u"ヰヱヵヶヮヸヾ");
    QTest::newRow("to half, hiragana and spacing marks stay") << half << kana << s(u"がぱ゛゜") << s(u"がぱ゛゜");
    QTest::newRow("to half, full stop with punct") << half << addKana << s(u"ガ。、") << s(u"ｶﾞ.､");
    QTest::newRow("to half, full stop without punct") << half << kana << s(u"。．") << s(u"｡．");
    QTest::newRow("--unicode to full") << full << QStringList{QStringLiteral("--unicode")} << s(u"a.｡ｶﾞ¥")
                                       << s(u"ａ．。ガ￥");
    QTest::newRow("--unicode to half") << half << QStringList{QStringLiteral("--unicode")} << s(u"．。ガ￥ㄱ")
                                       << s(u".｡ｶﾞ¥ﾡ");
    QTest::newRow("--unicode, one class") << half << QStringList{QStringLiteral("--unicode"), QStringLiteral("--only=punct")}
                                          << s(u"．。") << s(u".。");
    QTest::newRow("symbols to full") << full << QStringList{QStringLiteral("--only=symbols")}
                                     << s(u"¢£¬¯¦¥₩￨￩￪￫￬￭￮⦅⦆") << s(u"￠￡￢￣￤￥￦│←↑→↓■○｟｠");
    QTest::newRow("symbols to half") << half << QStringList{QStringLiteral("--only=symbols")}
                                     << s(u"￠￡￢￣￤￥￦│←↑→↓■○｟｠") << s(u"¢£¬¯¦¥₩￨￩￪￫￬￭￮⦅⦆");
    QTest::newRow("hangul to full") << full << QStringList{QStringLiteral("--only=hangul")} << s(u"\uFFA0ﾡￂￜ")
                                    << s(u"\u3164ㄱㅏㅣ");
    QTest::newRow("hangul to half") << half << QStringList{QStringLiteral("--add=hangul")} << s(u"ㄱㅣ가") << s(u"ﾡￜ가");
    QTest::newRow("except takes a new class out") << full << QStringList{QStringLiteral("--add=kana,symbols"), QStringLiteral("--except=kana")}
                                                  << s(u"ｶ¥") << s(u"ｶ￥");

    // --keep: the characters given never change, nor does anything change into them.
    QTest::newRow("keep a half-width katakana: its mark stays with it")
        << full << QStringList{QStringLiteral("--only=kana"), keep(u"ｶｱ")} << s(u"ｶﾞｶｷﾞｱﾞ") << s(u"ｶﾞｶギｱﾞ");
    QTest::newRow("keep a full-width katakana") << full << QStringList{QStringLiteral("--only=kana"), keep(u"ガカ")}
                                                << s(u"ｶﾞｶｷﾞ") << s(u"ｶﾞｶギ");
    QTest::newRow("keep the mark") << full << QStringList{QStringLiteral("--only=kana"), keep(u"ﾞ")} << s(u"ｶﾞﾞﾊﾟ")
                                   << s(u"ｶﾞﾞパ");
    QTest::newRow("to half, keep the half-width base") << half << QStringList{QStringLiteral("--only=kana"), keep(u"ｶ")}
                                                       << s(u"ガカキ") << s(u"ガカｷ");
    QTest::newRow("to half, keep a full-width katakana: its mark stays with it")
        << half << QStringList{QStringLiteral("--only=kana"), keep(u"カ")} << s(u"カ\u3099キ\u3099") << s(u"カ\u3099ｷﾞ");
    QTest::newRow("to half, keep the combining mark") << half << QStringList{QStringLiteral("--only=kana"), keep(u"\u3099")}
                                                      << s(u"ガ\u3099パ") << s(u"ｶﾞ\u3099ﾊﾟ");
    QTest::newRow("to half, keep the ideographic full stop") << half << QStringList{keep(u"。")} << s(u"。．.")
                                                             << s(u"。..");
    QTest::newRow("to half, keep the full-width full stop") << half << QStringList{keep(u"．")} << s(u"。．.")
                                                            << s(u".．.");
    QTest::newRow("to half, keep '.'") << half << QStringList{keep(u".")} << s(u"。．.") << s(u"。．.");
    QTest::newRow("to full, keep the ideographic full stop") << full << QStringList{keep(u"。")} << s(u"a.") << s(u"ａ.");
    QTest::newRow("to full, keep the ideographic full stop, full-width period")
        << full << QStringList{keep(u"。"), QStringLiteral("--period=fullwidth")} << s(u"a.") << s(u"ａ．");
    QTest::newRow("to full, keep the full-width full stop, full-width period")
        << full << QStringList{keep(u"．"), QStringLiteral("--period=fullwidth")} << s(u"a.") << s(u"ａ.");
    QTest::newRow("to full, keep a letter in either width") << full << QStringList{keep(u"Ａb")} << s(u"AB b")
                                                            << s(u"AＢ　b");
    QTest::newRow("to half, keep a letter in either width") << half << QStringList{keep(u"Aｂ")} << s(u"ＡＢｂ")
                                                            << s(u"ＡBｂ");
    QTest::newRow("to half, keep U+FF61 with the kana class only")
        << half << QStringList{QStringLiteral("--only=kana"), keep(u"｡")} << s(u"。、") << s(u"。､");
}

void TestKana::namedCases()
{
    QFETCH(Direction, direction);
    QFETCH(QStringList, options);
    QFETCH(QString, input);
    QFETCH(QString, expected);

    const morvik::Converter converter(optionsOf(direction, options));
    QCOMPARE(q(converter.convert(u16(input))), expected);
    QCOMPARE(QString::fromStdString(converter.convert(input.toStdString())), expected);
    // The character-by-character filter gives the same.
    QStringList protectedOptions = options;
    protectedOptions << QStringLiteral("--protect=urls");
    QCOMPARE(QString::fromStdString(morvik::convert(input.toStdString(), optionsOf(direction, protectedOptions))),
             expected);
}

void TestKana::optionErrors_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("error");
    QTest::newRow("unknown class") << QStringList{QStringLiteral("--add=kanji")}
                                   << QStringLiteral("unknown class 'kanji' in option '--add'; the classes are letters, "
                                                     "digits, punct and space, and kana, symbols and hangul");
    QTest::newRow("--unicode with --period") << QStringList{QStringLiteral("--unicode"), QStringLiteral("--period=fullwidth")}
                                             << QStringLiteral("option '--unicode' cannot be combined with '--period'");
    QTest::newRow("--unicode with a value") << QStringList{QStringLiteral("--unicode=yes")}
                                            << QStringLiteral("option '--unicode' takes no value");
}

void TestKana::optionErrors()
{
    QFETCH(QStringList, options);
    QFETCH(QString, error);
    try {
        optionsOf(Direction::ToFull, options);
        QFAIL("the options were accepted");
    } catch (const morvik::OptionError &e) {
        QCOMPARE(QString::fromUtf8(e.what()), error);
    }
    QVERIFY(OptionParser::takes("--add") && OptionParser::takes("--unicode") && OptionParser::isFlag("--unicode"));
    QVERIFY(!OptionParser::isFlag("--add"));
}

void TestKana::keepWarnings_data()
{
    QTest::addColumn<QStringList>("keeps");
    QTest::addColumn<QStringList>("warnings");
    const auto warning = [](const char16_t *c, const char *code) -> QString {
        return QStringLiteral("warning: '%1' (%2) in option '--keep' is a character that no option converts")
            .arg(QString::fromUtf16(c), QLatin1String(code));
    };
    QTest::newRow("a character that never converts") << QStringList{QString::fromUtf16(u"中")}
                                                     << QStringList{warning(u"中", "U+4E2D")};
    QTest::newRow("named twice, warned once") << QStringList{QString::fromUtf16(u"中ｶ中"), QString::fromUtf16(u"中")}
                                              << QStringList{warning(u"中", "U+4E2D")};
    QTest::newRow("characters of classes not selected") << QStringList{QString::fromUtf16(u"ｶガ\u3099¥ㄱ．。")}
                                                        << QStringList();
    QTest::newRow("katakana without a half-width form, and a tab")
        << QStringList{QString::fromUtf16(u"ヰ\t")} << QStringList{warning(u"ヰ", "U+30F0"), warning(u"\t", "U+0009")};
}

void TestKana::keepWarnings()
{
    QFETCH(QStringList, keeps);
    QFETCH(QStringList, warnings);
    OptionParser parser;
    for (const QString &keep : keeps)
        parser.set("--keep", keep.toStdString());
    QStringList got;
    for (const morvik::Message &warning : parser.warnings())
        got << QString::fromStdString(warning.text());
    QCOMPARE(got, warnings);
}

void TestKana::splitAtEveryRead_data()
{
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("expected");
    const QByteArray halfText = QString::fromUtf16(u"ｶﾞｲﾄﾞ\nﾊﾟﾜﾞﾞx").toUtf8();
    const QString fullText = QString::fromUtf16(u"ガイド\nパヷ\u3099x");
    QTest::newRow("to full, table filter") << Direction::ToFull << QStringList{QStringLiteral("--only=kana")} << halfText
                                           << fullText;
    QTest::newRow("to full, protected") << Direction::ToFull
                                        << QStringList{QStringLiteral("--only=kana"), QStringLiteral("--protect=numbers")}
                                        << halfText << fullText;
    QTest::newRow("to half") << Direction::ToHalf << QStringList{QStringLiteral("--only=kana")} << fullText.toUtf8()
                             << QString::fromUtf16(u"ｶﾞｲﾄﾞ\nﾊﾟﾜﾞﾞx");
    QByteArray utf16("\xFF\xFE");
    for (const QChar c : QString::fromUtf8(halfText))
        utf16 += char(c.unicode() & 0xFF), utf16 += char(c.unicode() >> 8);
    QTest::newRow("to full, UTF-16 with a mark") << Direction::ToFull << QStringList{QStringLiteral("--only=kana")}
                                                 << utf16 << fullText;
}

// A read may end after any byte; the katakana and its mark still meet, in conversion
// and in check mode.
void TestKana::splitAtEveryRead()
{
    QFETCH(Direction, direction);
    QFETCH(QStringList, options);
    QFETCH(QByteArray, input);
    QFETCH(QString, expected);
    const bool utf16 = input.startsWith("\xFF\xFE");
    const QByteArray expectedBytes = utf16 ? QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char *>(expected.utf16()), expected.size() * 2)
                                           : expected.toUtf8();
    morvik::TextStream stream(optionsOf(direction, options));
    for (qsizetype cut = 0; cut <= input.size(); ++cut) {
        qsizetype position = 0;
        const morvik::ReadFunction read = [&](unsigned char *buffer, std::size_t size) {
            const qsizetype end = position < cut ? cut : input.size();
            const qsizetype n = std::min<qsizetype>(qsizetype(size), end - position);
            std::memcpy(buffer, input.constData() + position, std::size_t(n));
            position += n;
            return long(n);
        };
        QByteArray output;
        const morvik::WriteFunction write = [&](const unsigned char *data, std::size_t size) {
            output.append(reinterpret_cast<const char *>(data), qsizetype(size));
            return true;
        };
        QCOMPARE(stream.convert(read, write).status, morvik::StreamResult::Done);
        QVERIFY2(output == expectedBytes, qPrintable(QStringLiteral("read cut after byte %1").arg(cut)));
        position = 0;
        int changes = 0;
        stream.check(read, [&](const morvik::Change &change) {
            ++changes;
            QVERIFY(change.line >= 1);
        });
        QCOMPARE(changes, 6);
    }
}

// The character-by-character filter cuts a long run without white space into pieces;
// wherever the cut falls, a katakana keeps its mark.
void TestKana::neverPartedAtPieceCuts()
{
    const Options plain = optionsOf(Direction::ToFull, {QStringLiteral("--only=kana")});
    const Options protectedUrls = optionsOf(Direction::ToFull, {QStringLiteral("--only=kana"), QStringLiteral("--protect=urls")});
    for (int lead = 0; lead < 6; ++lead) {
        QString text(lead, QLatin1Char('x'));
        for (int i = 0; i < 3000; ++i)
            text += QString::fromUtf16(i % 3 == 0 ? u"ｱ" : u"ｶﾞ");
        const std::string input = text.toStdString();
        const std::string expected = morvik::convert(input, plain);
        QVERIFY(QString::fromStdString(expected).count(QChar(0x3099)) == 0);
        QCOMPARE(morvik::convert(input, protectedUrls), expected);
    }
}

void TestKana::fastPathsAgree_data()
{
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<QStringList>("options");
    QTest::newRow("to full, kana") << Direction::ToFull << QStringList{QStringLiteral("--only=kana")};
    QTest::newRow("to full, kana and hangul") << Direction::ToFull << QStringList{QStringLiteral("--only=kana,hangul")};
    QTest::newRow("to full, kana with the default classes") << Direction::ToFull << QStringList{QStringLiteral("--add=kana")};
    QTest::newRow("to full, kana, a katakana kept") << Direction::ToFull
                                                   << QStringList{QStringLiteral("--only=kana"), QString::fromUtf16(u"--keep=ｶ")};
    QTest::newRow("to half, kana with the default classes") << Direction::ToHalf << QStringList{QStringLiteral("--add=kana")};
    QTest::newRow("to half, --unicode") << Direction::ToHalf << QStringList{QStringLiteral("--unicode")};
}

// Random text dense in what the kana class changes, with stray and cut-short bytes:
// the table filter (with its vector path where the CPU has one) writes what the
// character-by-character filter writes.
void TestKana::fastPathsAgree()
{
    QFETCH(Direction, direction);
    QFETCH(QStringList, options);
    const Options fast = optionsOf(direction, options);
    QStringList protectedOptions = options;
    protectedOptions << QStringLiteral("--protect=urls"); // no address can be made of these pieces
    const morvik::Converter slow(optionsOf(direction, protectedOptions));
    const morvik::Converter converter(fast);
    static const char *const pieces[] = {
        "\xEF\xBD\xB6", "\xEF\xBE\x9E", "\xEF\xBE\x9F", "\xEF\xBE\x8A", "\xEF\xBD\xA1", "\xEF\xBE\x9C",
        "\xEF\xBD\xA6", "\xEF\xBD\xB3", "\xE3\x82\xAC", "\xE3\x83\xB4", "\xE3\x82\x99", "\xE3\x80\x82",
        "\xE3\x81\x82", "\xE6\x97\xA5", "\xEF\xBC\xA1", "\xEF\xBF\xA5", "\xEF\xBE\xA1", "\xEF", "\xEF\xBD",
        "\xBE", "\x9E", "1", " ", "\n", "\xF0\x9F\x98\x80"};
    std::uint32_t seed = 20261216;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const std::uint32_t length = 1 + next() % 400;
        while (text.size() < length)
            text += pieces[next() % (sizeof pieces / sizeof *pieces)];
        const std::string got = converter.convert(text);
        const std::string expected = slow.convert(text);
        if (got != expected)
            QFAIL(qPrintable(QStringLiteral("round %1: '%2' became '%3', not '%4'")
                                 .arg(round)
                                 .arg(QString::fromLatin1(QByteArray::fromStdString(text).toHex()),
                                      QString::fromLatin1(QByteArray::fromStdString(got).toHex()),
                                      QString::fromLatin1(QByteArray::fromStdString(expected).toHex()))));
    }
}

QTEST_GUILESS_MAIN(TestKana)
#include "tst_kana.moc"
