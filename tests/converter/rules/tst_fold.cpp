#include "convert.h"

#include <QTest>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstring>
#include <string>
#include <vector>

// The fold against Unicode's own data as ICU reads it: every code point's <wide> or
// <narrow> decomposition, and canonical composition for each katakana with each mark.
// Then the named cases, the options that narrow a fold, and every path the library
// may take (UTF-8 with and without its vector paths, UTF-16, the character filter,
// a stream read in pieces) writing the same.

using morvik::Direction;
using morvik::OptionParser;
using morvik::Options;

namespace {

constexpr char16_t halfMarks[] = {0xFF9E, 0xFF9F};

Options foldOptions(const QStringList &words = {})
{
    OptionParser parser;
    for (const QString &word : words) {
        const qsizetype equals = word.indexOf(QLatin1Char('='));
        parser.set(word.left(equals).toStdString(), equals < 0 ? std::string() : word.mid(equals + 1).toStdString());
    }
    return parser.finish(Direction::Fold);
}

QString q(const std::u16string &text)
{
    return QString::fromStdU16String(text);
}

QString hex(const std::string &bytes)
{
    return QString::fromLatin1(QByteArray::fromStdString(bytes).toHex(' '));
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

bool onALine(char32_t c)
{
    return c != u'\n' && (c < 0xD800 || c > 0xDFFF);
}

// Every unit but the surrogates and LF, each on a line of its own.
std::u16string everyUnitOnALine()
{
    std::u16string text;
    for (char32_t c = 0; c < 0x10000; ++c) {
        if (onALine(c))
            text += std::u16string{char16_t(c), u'\n'};
    }
    return text;
}

std::vector<std::u16string> lines(const std::u16string &text)
{
    std::vector<std::u16string> result(1);
    for (const char16_t c : text) {
        if (c == u'\n')
            result.emplace_back();
        else
            result.back() += c;
    }
    return result;
}

// Converts text through a stream that reads it a few bytes at a time.
std::string throughStream(const Options &options, const std::string &text, std::size_t readSize)
{
    morvik::TextStream stream(options);
    std::size_t position = 0;
    std::string output;
    stream.convert(
        [&](unsigned char *buffer, std::size_t size) {
            const std::size_t n = std::min({size, readSize, text.size() - position});
            std::memcpy(buffer, text.data() + position, n);
            position += n;
            return long(n);
        },
        [&](const unsigned char *data, std::size_t size) {
            output.append(reinterpret_cast<const char *>(data), size);
            return true;
        });
    return output;
}

} // namespace

class TestFold : public QObject
{
    Q_OBJECT

private slots:
    void everyCodePoint_data();
    void everyCodePoint();
    void everyKatakanaWithEachMark();
    void namedCases_data();
    void namedCases();
    void periodIsRefused();
    void checkReportsThePair();
    void pathsAgree_data();
    void pathsAgree();
};

void TestFold::everyCodePoint_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("fold") << QStringList();
    QTest::newRow("fold with --unicode, which changes nothing") << QStringList{QStringLiteral("--unicode")};
    QTest::newRow("fold through the character filter") << QStringList{QStringLiteral("--protect=urls")};
}

// Each code point becomes what its <wide> or <narrow> decomposition says, and every
// other stays: the full stops too, and what NFKC would change beyond width.
void TestFold::everyCodePoint()
{
    QFETCH(QStringList, options);
    const morvik::Converter converter(foldOptions(options));
    const std::u16string text = everyUnitOnALine();
    const std::vector<std::u16string> fromUtf16 = lines(converter.convert(text));
    const std::vector<std::u16string> fromUtf8 =
        lines(QString::fromStdString(converter.convert(q(text).toStdString())).toStdU16String());
    std::size_t line = 0;
    int folded = 0;
    for (char32_t c = 0; c < 0x10000; ++c) {
        if (!onALine(c))
            continue;
        const char16_t partner = widthPartner(char16_t(c));
        folded += partner != 0;
        const std::u16string expected(1, partner ? partner : char16_t(c));
        for (const auto *got : {&fromUtf16, &fromUtf8}) {
            if ((*got)[line] != expected)
                QFAIL(qPrintable(QStringLiteral("U+%1 became '%2', not '%3' (%4)")
                                     .arg(unsigned(c), 4, 16, QLatin1Char('0'))
                                     .arg(q((*got)[line]), q(expected),
                                          got == &fromUtf16 ? QStringLiteral("UTF-16") : QStringLiteral("UTF-8"))));
        }
        ++line;
    }
    QCOMPARE(folded, 1 + 94 + 2 + 63 + 52 + 7 + 7); // U+3000, ASCII, ｟｠, kana, Hangul, signs both ways
}

// Each half-width katakana with each mark: the precomposed katakana that canonical
// composition gives, or the full-width katakana and the combining mark.
void TestFold::everyKatakanaWithEachMark()
{
    const morvik::Converter converter(foldOptions());
    int composed = 0;
    for (char16_t half = 0xFF66; half <= 0xFF9D; ++half) {
        for (const char16_t mark : halfMarks) {
            const char16_t base = widthPartner(half);
            const char16_t combining = widthPartner(mark);
            const UChar32 joined = nfc().composePair(base, combining);
            composed += joined >= 0;
            const std::u16string expected =
                joined >= 0 ? std::u16string(1, char16_t(joined)) : std::u16string{base, combining};
            const std::u16string input{half, mark, u'x', half, mark};
            const std::u16string expectedTwice = expected + u'x' + expected;
            QCOMPARE(q(converter.convert(input)), q(expectedTwice));
            QCOMPARE(QString::fromStdString(converter.convert(q(input).toStdString())), q(expectedTwice));
        }
    }
    QCOMPARE(composed, 28); // 23 voiced, 5 semi-voiced
}

void TestFold::namedCases_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    const auto s = [](const char16_t *text) { return QString::fromUtf16(text); };
    const QStringList none;

    QTest::newRow("the example") << none << s(u"ＡＢＣ１２３ｶﾞｲﾄﾞ") << s(u"ABC123ガイド");
    QTest::newRow("the full stops stay, their forms fold") << none << s(u"a. b。．｡") << s(u"a. b。.。");
    QTest::newRow("ideographic space") << none << s(u"Ａ\u3000Ｂ") << s(u"A B");
    QTest::newRow("wide signs") << none << s(u"￥￦￠￡￢￣￤｟｠") << s(u"¥₩¢£¬¯¦⦅⦆");
    QTest::newRow("narrow signs") << none << s(u"￨￩￪￫￬￭￮") << s(u"│←↑→↓■○");
    QTest::newRow("Hangul") << none << s(u"ﾡￂￜ\uFFA0") << s(u"ㄱㅏㅣ\u3164");
    QTest::newRow("kana punctuation and prolonged sound mark") << none << s(u"｢ｺｰﾋｰ｣､･") << s(u"「コーヒー」、・");
    QTest::newRow("vu, wa and wo with a mark, and semi-voiced") << none << s(u"ｳﾞﾜﾞｦﾞﾊﾟ") << s(u"ヴヷヺパ");
    QTest::newRow("lone marks become the combining ones") << none << s(u"ﾞxﾟ") << s(u"\u3099x\u309A");
    QTest::newRow("two marks: the second stays alone") << none << s(u"ｶﾞﾞ") << s(u"ガ\u3099");
    QTest::newRow("a full-width katakana keeps a half-width mark apart") << none << s(u"カﾞ") << s(u"カ\u3099");
    QTest::newRow("what is already preferred stays") << none << s(u"ABC ガイド ¥ ㄱ │ ⦅ 中文")
                                                     << s(u"ABC ガイド ¥ ㄱ │ ⦅ 中文");
    QTest::newRow("what NFKC would change beyond width stays") << none << s(u"①㌔ﬁ²½ｶ\u3099")
                                                               << s(u"①㌔ﬁ²½カ\u3099");
    QTest::newRow("only kana") << QStringList{QStringLiteral("--only=kana")} << s(u"Ａｶﾞ￥") << s(u"Ａガ￥");
    QTest::newRow("every class but letters") << QStringList{QStringLiteral("--except=letters")} << s(u"Ａ１ｶ")
                                             << s(u"Ａ1カ");
    QTest::newRow("--add changes nothing") << QStringList{QStringLiteral("--add=kana")} << s(u"Ａｶ") << s(u"Aカ");
    QTest::newRow("keep a half-width katakana: its mark stays with it") << QStringList{s(u"--keep=ｶ")}
                                                                         << s(u"ｶﾞｷﾞｶ") << s(u"ｶﾞギｶ");
    QTest::newRow("keep a full-width katakana") << QStringList{s(u"--keep=ガ")} << s(u"ｶﾞｷﾞ") << s(u"ｶﾞギ");
    QTest::newRow("keep a letter") << QStringList{s(u"--keep=Ａ")} << s(u"ＡＢ") << s(u"ＡB");
    QTest::newRow("protected numbers take their digits' width") << QStringList{QStringLiteral("--protect=numbers")}
                                                                 << s(u"１。５ ｱ。") << s(u"1.5 ア。");
    QTest::newRow("directives leave lines alone")
        << none << s(u"Ａ\nｶﾞ morvik-disable-line\nｶﾞ\n") << s(u"A\nｶﾞ morvik-disable-line\nガ\n");
}

void TestFold::namedCases()
{
    QFETCH(QStringList, options);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    const morvik::Converter converter(foldOptions(options));
    QCOMPARE(q(converter.convert(input.toStdU16String())), expected);
    QCOMPARE(QString::fromStdString(converter.convert(input.toStdString())), expected);
    QCOMPARE(QString::fromStdString(throughStream(converter.options(), input.toStdString(), 1)), expected);
}

// --period names a form for '.' that a fold never makes.
void TestFold::periodIsRefused()
{
    OptionParser parser;
    parser.set("--period", "fullwidth");
    try {
        parser.finish(Direction::Fold);
        QFAIL("--period was accepted");
    } catch (const morvik::OptionError &error) {
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("option '--period' works only with --to-full"));
    }
}

void TestFold::checkReportsThePair()
{
    const morvik::Converter converter(foldOptions());
    std::vector<morvik::Change> changes;
    converter.check(QString::fromUtf16(u"x\nＡｶﾞ").toStdString(),
                    [&](const morvik::Change &change) { changes.push_back(change); });
    QCOMPARE(changes.size(), std::size_t(2));
    QCOMPARE(changes[0].line, 2u);
    QCOMPARE(changes[0].column, 1u);
    QCOMPARE(q(changes[1].from), QString::fromUtf16(u"ｶﾞ"));
    QCOMPARE(q(changes[1].to), QString::fromUtf16(u"ガ"));
    QCOMPARE(changes[1].column, 2u);
    QCOMPARE(changes[1].byte, 5u);
}

void TestFold::pathsAgree_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("fold") << QStringList();
    QTest::newRow("fold without kana") << QStringList{QStringLiteral("--except=kana")};
    QTest::newRow("fold of kana and space") << QStringList{QStringLiteral("--only=kana,space")};
    QTest::newRow("fold, a katakana kept") << QStringList{QString::fromUtf16(u"--keep=ｶ")};
}

// Random text dense in what a fold changes, with stray and cut-short bytes, long
// enough for the vector paths: each path writes what the character-by-character
// filter writes.
void TestFold::pathsAgree()
{
    QFETCH(QStringList, options);
    const morvik::Converter converter(foldOptions(options));
    const morvik::Converter slow(foldOptions(QStringList(options) << QStringLiteral("--protect=urls")));
    static const char *const pieces[] = {
        "\xEF\xBD\xB6", "\xEF\xBE\x9E", "\xEF\xBE\x9F", "\xEF\xBE\x8A", "\xEF\xBD\xA1", "\xEF\xBE\x9C",
        "\xEF\xBD\xA6", "\xEF\xBD\xB3", "\xE3\x82\xAC", "\xE3\x80\x80", "\xE3\x80\x82", "\xE3\x81\x82",
        "\xE6\x97\xA5", "\xEF\xBC\xA1", "\xEF\xBC\x8E", "\xEF\xBF\xA5", "\xEF\xBF\xA6", "\xEF\xBF\xA8",
        "\xEF\xBE\xA1", "\xEF\xBD\x9F", "\xEF\xBF\xBD", "\xEF\xBB\xBF", "\xE3\x84\xB1", "\xEF", "\xEF\xBD",
        "\xE3", "\xBE", "\x9E", "1", "a", " ", "\n", "\xC2\xA5", "\xF0\x9F\x98\x80"};
    std::uint32_t seed = 20261218;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int round = 0; round < 400; ++round) {
        std::string text;
        const std::uint32_t length = 1 + next() % 600;
        while (text.size() < length)
            text += pieces[next() % (sizeof pieces / sizeof *pieces)];
        const std::string expected = slow.convert(text);
        const std::string got = converter.convert(text);
        if (got != expected)
            QFAIL(qPrintable(QStringLiteral("seed 20261218, round %1: '%2' became '%3', not '%4'")
                                 .arg(round)
                                 .arg(hex(text), hex(got), hex(expected))));
        const std::string streamed = throughStream(converter.options(), text, 1 + next() % 97);
        if (streamed != expected)
            QFAIL(qPrintable(QStringLiteral("seed 20261218, round %1, streamed: '%2' became '%3'")
                                 .arg(round)
                                 .arg(hex(text), hex(streamed))));
        // UTF-16 where the text is valid UTF-8.
        const QString decoded = QString::fromUtf8(text.data(), qsizetype(text.size()));
        if (decoded.toStdString() == text)
            QCOMPARE(QString::fromStdU16String(converter.convert(decoded.toStdU16String())),
                     QString::fromStdString(expected));
    }
}

QTEST_GUILESS_MAIN(TestFold)
#include "tst_fold.moc"
