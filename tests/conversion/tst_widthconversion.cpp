/*
 * Checks the two QString routines for the text they return and for how they treat storage: text
 * that needs no change is shared, text that others hold is left alone, text handed over by a move
 * is rewritten where it lies, and a failed copy leaves both strings as they were. Qt Test runs
 * each test slot, row by row where a slot of the same name ending in _data supplies rows. The
 * storage tests compare constData() addresses, since that call does not detach a shared string.
 * The failure test relies on HugeText and is skipped where the system might grant the copy.
 */
#include "widthconversion.h"

#include <QTest>

#include <sys/mman.h>

#include <fstream>
#include <new>

namespace {

// The explicit count keeps a 0x00 in the text, so units({0x00, 0x1F}) has size 2, and lone
// surrogates go in as they are. The constructor copies, so the result outlives the list.
QString units(std::initializer_list<char16_t> list)
{
    return QString(reinterpret_cast<const QChar *>(list.begin()), qsizetype(list.size()));
}

QString fullWidth(const QString &text)
{
    QString result;
    ToFullWidth(text, result);
    return result;
}

QString halfWidth(const QString &text)
{
    QString result;
    ToHalfWidth(text, result);
    return result;
}

// A text far larger than the machine's memory, backed by address space that is never
// touched except for its first unit, so copying it must fail.
class HugeText
{
public:
    static constexpr qsizetype size = qsizetype(1) << 37; // 256 GiB of UTF-16

    HugeText()
    {
        // MAP_NORESERVE asks the kernel not to set swap space aside, so the range can exceed the
        // memory. Failure is reported as MAP_FAILED, not null; m_data then stays null and
        // isValid() is false.
        void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p != MAP_FAILED)
            m_data = static_cast<char16_t *>(p);
    }
    ~HugeText()
    {
        if (m_data)
            munmap(m_data, bytes);
    }
    // A copy would unmap the same range twice.
    Q_DISABLE_COPY_MOVE(HugeText)

    bool isValid() const { return m_data != nullptr; }
    // Call this only when isValid() holds. The string borrows the mapping without owning it, so
    // this object must outlive it. Untouched anonymous pages read as zero, so firstUnit is the
    // only unit that a conversion can change.
    QString text(char16_t firstUnit)
    {
        m_data[0] = firstUnit;
        return QString::fromRawData(reinterpret_cast<const QChar *>(m_data), size);
    }

private:
    static constexpr std::size_t bytes = std::size_t(size) * sizeof(char16_t);
    char16_t *m_data = nullptr;
};

// With "always overcommit" the kernel would hand out the copy and the test would
// fill the machine's memory instead of failing.
bool kernelRefusesHugeAllocations()
{
    std::ifstream policy("/proc/sys/vm/overcommit_memory");
    // Stays 1 if the file cannot be opened, which counts as unlimited overcommit and leads to a
    // skip.
    int mode = 1;
    policy >> mode;
    return mode != 1;
}

} // namespace

class TestWidthConversion : public QObject
{
    Q_OBJECT

private slots:
    void mapping_data();
    void mapping();
    void unchangedTextSharesStorage_data();
    void unchangedTextSharesStorage();
    void inputIsNeverModified();
    void sameVariableAsInputAndOutput();
    void textHeldByNobodyElseIsConvertedInPlace();
    void resultIsReplaced();
    void roundTrip_data();
    void roundTrip();
    void failedCopyLeavesResultAndInput_data();
    void failedCopyLeavesResultAndInput();
};

// Each row gives one input and its expected text in both directions. Printable ASCII other than
// space and full stop moves by 0xFEE0: u'!' is 0x21 and becomes 0xFF01, u'a' is 0x61 and becomes
// 0xFF41.
void TestWidthConversion::mapping_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("full");
    QTest::addColumn<QString>("half");

    QTest::newRow("empty") << QString() << QString() << QString();
    // Neither CR nor LF is changed, whether paired, alone or in reverse order.
    QTest::newRow("CR LF alone") << units({0x0D, 0x0A}) << units({0x0D, 0x0A}) << units({0x0D, 0x0A});
    QTest::newRow("CR LF at both ends")
        << units({0x0D, 0x0A, u'a', 0x0D, 0x0A}) << units({0x0D, 0x0A, 0xFF41, 0x0D, 0x0A})
        << units({0x0D, 0x0A, u'a', 0x0D, 0x0A});
    QTest::newRow("CR CR LF") << units({0x0D, 0x0D, 0x0A}) << units({0x0D, 0x0D, 0x0A}) << units({0x0D, 0x0D, 0x0A});
    QTest::newRow("CR LF LF") << units({0x0D, 0x0A, 0x0A}) << units({0x0D, 0x0A, 0x0A}) << units({0x0D, 0x0A, 0x0A});
    QTest::newRow("LF CR") << units({0x0A, 0x0D}) << units({0x0A, 0x0D}) << units({0x0A, 0x0D});
    QTest::newRow("lone CR at end") << units({u'x', 0x0D}) << units({0xFF58, 0x0D}) << units({u'x', 0x0D});
    QTest::newRow("LF at start") << units({0x0A, u'x'}) << units({0x0A, 0xFF58}) << units({0x0A, u'x'});
    // 0x09 + 0xFEE0 is 0xFEE9, so shifting the TAB, or shifting U+FEE9 back, would show here.
    QTest::newRow("TAB and U+FEE9") << units({0x09, 0xFEE9}) << units({0x09, 0xFEE9}) << units({0x09, 0xFEE9});
    QTest::newRow("NUL and U+001F") << units({0x00, 0x1F}) << units({0x00, 0x1F}) << units({0x00, 0x1F});
    QTest::newRow("DEL") << units({0x7F}) << units({0x7F}) << units({0x7F});
    // Space and full stop do not follow the shift, which would give 0xFF00 and 0xFF0E.
    QTest::newRow("space, full stop, ABC")
        << units({u' ', u'.', u'A', u'B', u'C'}) << units({0x3000, 0x3002, 0xFF21, 0xFF22, 0xFF23})
        << units({u' ', u'.', u'A', u'B', u'C'});
    QTest::newRow("range ends ! and ~") << units({u'!', u'~'}) << units({0xFF01, 0xFF5E}) << units({u'!', u'~'});
    QTest::newRow("full-width digits, ideographic space, ABC")
        << units({0xFF11, 0xFF12, 0xFF13, 0x3000, 0xFF21, 0xFF22, 0xFF23})
        << units({0xFF11, 0xFF12, 0xFF13, 0x3000, 0xFF21, 0xFF22, 0xFF23})
        << units({u'1', u'2', u'3', u' ', u'A', u'B', u'C'});
    QTest::newRow("ideographic full stop") << units({0x3002}) << units({0x3002}) << units({u'.'});
    QTest::newRow("full-width full stop U+FF0E") << units({0xFF0E}) << units({0xFF0E}) << units({u'.'});
    QTest::newRow("range ends U+FF01 and U+FF5E") << units({0xFF01, 0xFF5E}) << units({0xFF01, 0xFF5E}) << units({u'!', u'~'});
    // Shifting back would turn 0xFF00 into 0x20 and 0xFF5F into 0x7F, so a range one unit too wide
    // fails here.
    QTest::newRow("just outside: U+FF00, U+FF5F, U+3001, U+3003")
        << units({0xFF00, 0xFF5F, 0x3001, 0x3003}) << units({0xFF00, 0xFF5F, 0x3001, 0x3003})
        << units({0xFF00, 0xFF5F, 0x3001, 0x3003});
    QTest::newRow("U+0080, U+FEE0..U+FEFF, U+FFFE, U+FFFF")
        << units({0x80, 0xFEE0, 0xFEFF, 0xFFFE, 0xFFFF}) << units({0x80, 0xFEE0, 0xFEFF, 0xFFFE, 0xFFFF})
        << units({0x80, 0xFEE0, 0xFEFF, 0xFFFE, 0xFFFF});
    // Units are mapped one at a time, so surrogates pass whether paired or not.
    QTest::newRow("surrogate pair and lone surrogates")
        << units({0xD83D, 0xDE00, 0xDC00, u'a', 0xD800}) << units({0xD83D, 0xDE00, 0xDC00, 0xFF41, 0xD800})
        << units({0xD83D, 0xDE00, 0xDC00, u'a', 0xD800});
    QTest::newRow("CJK unchanged") << QStringLiteral("全角半角转换") << QStringLiteral("全角半角转换") << QStringLiteral("全角半角转换");
}

void TestWidthConversion::mapping()
{
    QFETCH(QString, input);
    QFETCH(QString, full);
    QFETCH(QString, half);
    QCOMPARE(fullWidth(input), full);
    QCOMPARE(halfWidth(input), half);
}

// Each row must be text that its direction keeps, as a single changing unit would call for new
// storage.
void TestWidthConversion::unchangedTextSharesStorage_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("toFull");
    QTest::newRow("full-width text to full width") << QStringLiteral("全角１２３ＡＢＣ\r\n\t") << true;
    QTest::newRow("ASCII text to half width") << QStringLiteral("ABC 123.\r\n\t") << false;
    QTest::newRow("long unchanged text to half width") << QString(100000, u'x') << false;
}

void TestWidthConversion::unchangedTextSharesStorage()
{
    QFETCH(QString, input);
    QFETCH(bool, toFull);
    QString result = QStringLiteral("old");
    (toFull ? ToFullWidth : ToHalfWidth)(input, result);
    QCOMPARE(result, input);
    // Equal text would also pass after a copy; only equal addresses show that the buffer is
    // shared.
    QCOMPARE(result.constData(), input.constData());
}

// The text has units for both directions, such as u'a' and the full-width A, so neither call can
// get by with sharing the input.
void TestWidthConversion::inputIsNeverModified()
{
    const QString original = QStringLiteral("abc ＡＢＣ。 .");
    QString input = original;
    const QChar *storage = input.constData();
    QString result;
    ToFullWidth(input, result);
    QCOMPARE(input, original);
    QCOMPARE(input.constData(), storage);
    ToHalfWidth(input, result);
    QCOMPARE(input, original);
    QCOMPARE(input.constData(), storage);
    QVERIFY(result.constData() != storage);
}

// Passing one variable twice must not lose the text, as would happen if the output were cleared
// before the input was read.
void TestWidthConversion::sameVariableAsInputAndOutput()
{
    QString text = QStringLiteral("a b.");
    const QString other = text; // shares the storage that must not be written
    ToFullWidth(text, text);
    QCOMPARE(text, units({0xFF41, 0x3000, 0xFF42, 0x3002}));
    QCOMPARE(other, QStringLiteral("a b."));
    ToHalfWidth(text, text);
    QCOMPARE(text, QStringLiteral("a b."));
}

// One unit maps to exactly one unit, so the size stays the same and the moved-in buffer can hold
// the result. text must be its sole holder, since a second QString on the same data would rule out
// writing there.
void TestWidthConversion::textHeldByNobodyElseIsConvertedInPlace()
{
    QString text(1000, u'a');
    const QChar *storage = text.constData();
    QString result;
    ToFullWidth(std::move(text), result);
    QCOMPARE(result, QString(1000, QChar(0xFF41)));
    QCOMPARE(result.constData(), storage);

    // result gives up the same buffer in turn, so the address must survive both conversions.
    QString half;
    ToHalfWidth(std::move(result), half);
    QCOMPARE(half, QString(1000, u'a'));
    QCOMPARE(half.constData(), storage);
}

void TestWidthConversion::resultIsReplaced()
{
    // Longer than the new text, so leftover units would show.
    QString result = QStringLiteral("a much longer previous value");
    ToFullWidth(QStringLiteral("x"), result);
    QCOMPARE(result, units({0xFF58}));
    ToHalfWidth(QString(), result);
    QVERIFY(result.isEmpty());
}

// The two orders need separate expected texts because the first ends in half width and the second
// in full width.
void TestWidthConversion::roundTrip_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("fullThenHalf");
    QTest::addColumn<QString>("halfThenFull");

    QTest::newRow("printable ASCII and CR LF")
        << QStringLiteral("Hello, world.\r\n~!") << QStringLiteral("Hello, world.\r\n~!")
        << units({0xFF28, 0xFF45, 0xFF4C, 0xFF4C, 0xFF4F, 0xFF0C, 0x3000, 0xFF57, 0xFF4F, 0xFF52, 0xFF4C, 0xFF44,
                  0x3002, 0x0D, 0x0A, 0xFF5E, 0xFF01});
    QTest::newRow("TAB, lone CR and LF, controls come back unchanged")
        << units({0x09, 0x0D, u'a', 0x0A, 0x00, 0x1F}) << units({0x09, 0x0D, u'a', 0x0A, 0x00, 0x1F})
        << units({0x09, 0x0D, 0xFF41, 0x0A, 0x00, 0x1F});
    QTest::newRow("full-width forms come back half-width")
        << units({0x3000, 0x3002, 0xFF21}) << units({u' ', u'.', u'A'}) << units({0x3000, 0x3002, 0xFF21});
    // To full width keeps U+FF0E and to half width then gives u'.'; the other order passes through
    // u'.' to U+3002. Either way the original unit does not come back.
    QTest::newRow("U+FF0E")
        << units({0xFF0E}) << units({u'.'}) << units({0x3002});
    QTest::newRow("units neither routine changes")
        << units({0x7F, 0x80, 0x3001, 0xD800}) << units({0x7F, 0x80, 0x3001, 0xD800})
        << units({0x7F, 0x80, 0x3001, 0xD800});
}

void TestWidthConversion::roundTrip()
{
    QFETCH(QString, input);
    QFETCH(QString, fullThenHalf);
    QFETCH(QString, halfThenFull);
    QCOMPARE(halfWidth(fullWidth(input)), fullThenHalf);
    QCOMPARE(fullWidth(halfWidth(input)), halfThenFull);
}

// firstUnit must be one that the direction changes. Otherwise the text would be shared, with no
// copy to fail.
void TestWidthConversion::failedCopyLeavesResultAndInput_data()
{
    QTest::addColumn<bool>("toFull");
    QTest::addColumn<char16_t>("firstUnit");
    QTest::newRow("to full width") << true << char16_t(u'a');
    QTest::newRow("to half width") << false << char16_t(0xFF41);
}

void TestWidthConversion::failedCopyLeavesResultAndInput()
{
    QFETCH(bool, toFull);
    QFETCH(char16_t, firstUnit);
    if (!kernelRefusesHugeAllocations())
        QSKIP("the kernel overcommits memory without limit, so the copy would not fail");
    // Declared before input and so destroyed after it, which keeps the mapping alive while the
    // string refers to it.
    HugeText huge;
    if (!huge.isValid())
        QSKIP("no address space for the huge text");

    // The const matters: front() on a non-const QString detaches, which would itself try to copy
    // the huge text.
    const QString input = huge.text(firstUnit);
    QString result = QStringLiteral("previous");
    QVERIFY_THROWS_EXCEPTION(std::bad_alloc, (toFull ? ToFullWidth : ToHalfWidth)(input, result));
    QCOMPARE(result, QStringLiteral("previous"));
    // Size and first unit stand for the whole, as a full comparison would read all 256 GiB.
    QCOMPARE(input.size(), HugeText::size);
    QCOMPARE(input.front().unicode(), firstUnit);
}

// Supplies a main with a QCoreApplication, so no display is needed. The .moc include has to follow
// the class, because Q_OBJECT is used in a .cpp file.
QTEST_GUILESS_MAIN(TestWidthConversion)
#include "tst_widthconversion.moc"
