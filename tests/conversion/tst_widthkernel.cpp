#include "widthconversion.h"
#include "widthkernel.h"
#include "widthmapping.h"

#include <QRandomGenerator>
#include <QTest>

#include <string>
#include <vector>

// The vectorised kernel against the one-unit-at-a-time mapping, on random texts
// biased towards the units at the edges of every range.

namespace {

constexpr quint32 seed = 20261216;

const char16_t interestingUnits[] = {
    0x00, 0x09, 0x0A, 0x0D, 0x1F, 0x20, 0x21, 0x2E, 0x41, 0x7E, 0x7F, 0x80,
    0x3000, 0x3001, 0x3002, 0x3003, 0x5168, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xFEE0, 0xFEFF,
    0xFF00, 0xFF01, 0xFF0E, 0xFF21, 0xFF5E, 0xFF5F, 0xFF60, 0xFFFE, 0xFFFF,
};

char16_t randomUnit(QRandomGenerator &rng)
{
    switch (rng.bounded(4)) {
    case 0:
        return interestingUnits[rng.bounded(int(std::size(interestingUnits)))];
    case 1:
        return char16_t(rng.bounded(0x80));
    case 2:
        return char16_t(0xFF00 + rng.bounded(0x61));
    default:
        return char16_t(rng.bounded(0x10000));
    }
}

// Long runs of one kind exercise whole vectors that all change or none change.
std::vector<char16_t> randomText(QRandomGenerator &rng, std::size_t n)
{
    std::vector<char16_t> text(n);
    const bool runs = rng.bounded(2) == 0;
    const char16_t runUnit = randomUnit(rng);
    for (auto &unit : text)
        unit = runs && rng.bounded(8) != 0 ? runUnit : randomUnit(rng);
    return text;
}

// A random unit that the mapping keeps, or one that it changes.
char16_t randomUnitWhere(QRandomGenerator &rng, char16_t (*map)(char16_t), bool changed)
{
    for (;;) {
        const char16_t unit = randomUnit(rng);
        if ((map(unit) != unit) == changed)
            return unit;
    }
}

std::size_t referenceFirstChange(const std::vector<char16_t> &text, std::size_t offset, char16_t (*map)(char16_t))
{
    for (std::size_t i = offset; i < text.size(); ++i) {
        if (map(text[i]) != text[i])
            return i - offset;
    }
    return text.size() - offset;
}

QString describe(const std::vector<char16_t> &text, std::size_t offset)
{
    QStringList hex;
    for (std::size_t i = offset; i < text.size(); ++i)
        hex << QString::number(text[i], 16);
    return QStringLiteral("seed %1, offset %2, units [%3]").arg(seed).arg(offset).arg(hex.join(u' '));
}

struct Direction {
    std::string name;
    char16_t (*reference)(char16_t);
    morvik::FindChange find;
    morvik::MapRange map;
};

// The dispatched functions and every path this CPU has, not only the one dispatched to.
std::vector<Direction> supportedDirections()
{
    std::vector<Direction> supported = {
        {"full, dispatched", morvik::fullWidthOf, morvik::findFirstFullWidthChange, morvik::toFullWidth},
        {"half, dispatched", morvik::halfWidthOf, morvik::findFirstHalfWidthChange, morvik::toHalfWidth},
    };
    for (const morvik::KernelPath &path : morvik::kernelPaths()) {
        if (!path.supported())
            continue;
        supported.push_back({std::string("full, ") + path.name, morvik::fullWidthOf, path.findFull, path.toFull});
        supported.push_back({std::string("half, ") + path.name, morvik::halfWidthOf, path.findHalf, path.toHalf});
    }
    return supported;
}

const std::vector<Direction> directions = supportedDirections();

} // namespace

class TestWidthKernel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyUnitMapsLikeTheReference();
    void randomTextsAtEveryLengthAndAlignment();
    void findsALoneChangeAtEveryPosition();
    void mapsInPlace();
    void qstringRoutinesMatchTheReference();
};

void TestWidthKernel::initTestCase()
{
    for (const Direction &d : directions)
        qInfo("checking %s", d.name.c_str());
}

void TestWidthKernel::everyUnitMapsLikeTheReference()
{
    std::vector<char16_t> all(0x10000);
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = char16_t(i);
    for (const Direction &d : directions) {
        std::vector<char16_t> out(all.size());
        d.map(all.data(), out.data(), all.size());
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (out[i] != d.reference(all[i]))
                QFAIL(qPrintable(QStringLiteral("%1: U+%2").arg(QLatin1String(d.name.c_str())).arg(i, 4, 16, QLatin1Char('0'))));
        }
    }
}

void TestWidthKernel::randomTextsAtEveryLengthAndAlignment()
{
    QRandomGenerator rng(seed);
    for (int round = 0; round < 3000; ++round) {
        // Lengths cover every tail of a 16-unit vector and several whole blocks.
        const std::size_t length = round < 300 ? std::size_t(round % 150) : rng.bounded(2000);
        const std::size_t offset = rng.bounded(3); // odd addresses too
        const std::vector<char16_t> text = randomText(rng, length + offset);
        for (const Direction &d : directions) {
            const std::size_t found = d.find(text.data() + offset, length);
            if (found != referenceFirstChange(text, offset, d.reference))
                QFAIL(qPrintable(QLatin1String(d.name.c_str()) + QLatin1String(" first change: ") + describe(text, offset)));

            // One guard unit on each side shows a write outside the range.
            std::vector<char16_t> out(length + 2, 0xABCD);
            d.map(text.data() + offset, out.data() + 1, length);
            std::vector<char16_t> expected(length + 2, 0xABCD);
            for (std::size_t i = 0; i < length; ++i)
                expected[i + 1] = d.reference(text[offset + i]);
            if (out != expected)
                QFAIL(qPrintable(QLatin1String(d.name.c_str()) + QLatin1String(" map: ") + describe(text, offset)));
        }
    }
}

// The wide paths test whole chunks at once; a text that changes at one place only, far
// in, shows whether that chunk is found and searched right. The kept units include the
// near misses on either side of every range.
void TestWidthKernel::findsALoneChangeAtEveryPosition()
{
    QRandomGenerator rng(seed + 2);
    constexpr std::size_t length = 1200; // two chunks of the widest path, then a tail
    for (const Direction &d : directions) {
        for (std::size_t at = 0; at <= length; ++at) { // at == length: nothing changes
            std::vector<char16_t> text(length);
            for (auto &unit : text)
                unit = randomUnitWhere(rng, d.reference, false);
            if (at < length)
                text[at] = randomUnitWhere(rng, d.reference, true);
            if (d.find(text.data(), length) != at)
                QFAIL(qPrintable(QLatin1String(d.name.c_str()) + QLatin1String(" lone change: ") + describe(text, 0)));
        }
    }
}

void TestWidthKernel::mapsInPlace()
{
    QRandomGenerator rng(seed);
    for (const Direction &d : directions) {
        std::vector<char16_t> text = randomText(rng, 1000);
        std::vector<char16_t> expected(text.size());
        for (std::size_t i = 0; i < text.size(); ++i)
            expected[i] = d.reference(text[i]);
        d.map(text.data(), text.data(), text.size());
        QVERIFY2(text == expected, d.name.c_str());
    }
}

void TestWidthKernel::qstringRoutinesMatchTheReference()
{
    QRandomGenerator rng(seed + 1);
    for (int round = 0; round < 500; ++round) {
        const std::vector<char16_t> units = randomText(rng, rng.bounded(300));
        const QString input(reinterpret_cast<const QChar *>(units.data()), qsizetype(units.size()));
        QString full;
        QString half;
        ToFullWidth(input, full);
        ToHalfWidth(input, half);
        QCOMPARE(full.size(), input.size());
        QCOMPARE(half.size(), input.size());
        for (qsizetype i = 0; i < input.size(); ++i) {
            const char16_t unit = units[std::size_t(i)];
            if (full[i].unicode() != morvik::fullWidthOf(unit) || half[i].unicode() != morvik::halfWidthOf(unit))
                QFAIL(qPrintable(describe(units, 0)));
        }
    }
}

QTEST_GUILESS_MAIN(TestWidthKernel)
#include "tst_widthkernel.moc"
