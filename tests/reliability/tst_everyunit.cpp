// Every UTF-16 code unit through the window: into Memo1, converted by both buttons,
// read back from Memo2, and compared with what the routines make of Memo1's text.
//
// A text widget keeps its line breaks as paragraph marks, so five units cannot come
// back as themselves: a lone CR and a lone LF (each reads back as CR LF, the memo's one
// form of a line break), U+2029 (Qt's paragraph separator) and U+FDD0 and U+FDD1 (the
// marks Qt's document uses for the start and end of a frame), which all become line
// breaks too. Every other unit, surrogates and noncharacters included, must survive.

#include "Unit1.h"
#include "tmemo.h"
#include "widthconversion.h"

#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

constexpr int unitCount = 0x10000;
constexpr int chunkSize = 4096;
const QString crlf = QStringLiteral("\r\n");

// What the memo makes of a text: each of the units above, and each CR LF, becomes one
// CR LF; everything else stays.
QString asTheMemoKeepsIt(const QString &text)
{
    QString kept;
    kept.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            kept += crlf;
            ++i;
        } else if (c == u'\r' || c == u'\n' || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1) {
            kept += crlf;
        } else {
            kept += QChar(c);
        }
    }
    return kept;
}

// A position in both texts where they first differ, for the failure message.
QString firstDifference(const QString &actual, const QString &expected)
{
    qsizetype i = 0;
    while (i < actual.size() && i < expected.size() && actual.at(i) == expected.at(i))
        ++i;
    const auto unitAt = [i](const QString &s) {
        return i < s.size() ? QStringLiteral("U+%1").arg(s.at(i).unicode(), 4, 16, QLatin1Char('0')).toUpper()
                            : QStringLiteral("end");
    };
    return QStringLiteral("at %1: %2, expected %3").arg(i).arg(unitAt(actual), unitAt(expected));
}

} // namespace

class TestEveryUnit : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void everyUnit_data();
    void everyUnit();
    void unitsTheMemoCannotKeep_data();
    void unitsTheMemoCannotKeep();

private:
    TMemo *memo(const char *name) const { return form->findChild<TMemo *>(QLatin1String(name)); }
    QPushButton *button(const char *name) const { return form->findChild<QPushButton *>(QLatin1String(name)); }

    std::unique_ptr<TForm1> form;
};

void TestEveryUnit::init()
{
    form = std::make_unique<TForm1>();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QVERIFY(memo("Memo1") && memo("Memo2") && button("Button1") && button("Button2"));
}

void TestEveryUnit::cleanup()
{
    form.reset();
}

void TestEveryUnit::everyUnit_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<bool>("lineBreaks");
    for (int first = 0; first < unitCount; first += chunkSize) {
        QTest::addRow("U+%04X..U+%04X", first, first + chunkSize - 1) << first << false;
        QTest::addRow("U+%04X..U+%04X, CR LF between units", first, first + chunkSize - 1) << first << true;
    }
}

void TestEveryUnit::everyUnit()
{
    QFETCH(int, first);
    QFETCH(bool, lineBreaks);

    QString text;
    for (int unit = first; unit < first + chunkSize; ++unit) {
        text += QChar(char16_t(unit));
        if (lineBreaks)
            text += crlf;
    }
    TMemo *memo1 = memo("Memo1");
    TMemo *memo2 = memo("Memo2");
    memo1->setText(text);
    const QString input = memo1->Text();
    const QString kept = asTheMemoKeepsIt(text);
    QVERIFY2(input == kept, qPrintable(firstDifference(input, kept)));

    const struct {
        const char *button;
        void (*routine)(QString, QString &);
    } conversions[] = {{"Button1", ToHalfWidth}, {"Button2", ToFullWidth}};
    for (const auto &conversion : conversions) {
        memo2->setText(QStringLiteral("left over"));
        QTest::mouseClick(button(conversion.button), Qt::LeftButton);
        QString expected;
        conversion.routine(input, expected);
        const QString output = memo2->Text();
        QVERIFY2(output == expected, qPrintable(QString::fromLatin1(conversion.button) + u' ' + firstDifference(output, expected)));
        QCOMPARE(memo1->Text(), input);
    }
}

// The units above, each between two letters: each one comes back as a line break.
void TestEveryUnit::unitsTheMemoCannotKeep_data()
{
    QTest::addColumn<QString>("unit");
    QTest::newRow("lone CR") << QStringLiteral("\r");
    QTest::newRow("lone LF") << QStringLiteral("\n");
    QTest::newRow("U+2029 paragraph separator") << QString(QChar(0x2029));
    QTest::newRow("U+FDD0 frame start mark") << QString(QChar(0xFDD0));
    QTest::newRow("U+FDD1 frame end mark") << QString(QChar(0xFDD1));
}

void TestEveryUnit::unitsTheMemoCannotKeep()
{
    QFETCH(QString, unit);
    memo("Memo1")->setText(u'a' + unit + u'b');
    QCOMPARE(memo("Memo1")->Text(), QStringLiteral("a\r\nb"));
}

QTEST_MAIN(TestEveryUnit)
#include "tst_everyunit.moc"
