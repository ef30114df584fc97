#include "tmemo.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

#include <initializer_list>

namespace {
// Builds a text from code units; QString::fromUtf16() would drop a leading U+FEFF.
QString units(std::initializer_list<char16_t> list)
{
    QString text;
    for (char16_t unit : list)
        text.append(QChar(unit));
    return text;
}

// Enough lines to make the box scroll.
QString manyLines()
{
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("line %1\r\n").arg(i);
    return text;
}
} // namespace

class TestTMemo : public QObject
{
    Q_OBJECT

private slots:
    void readBack_data();
    void readBack();
    void differentTextReplaces_data();
    void differentTextReplaces();
    void equalTextLeavesBoxAlone();
    void largeTextCompared_data();
    void largeTextCompared();
    void clear();
    void wrappedLineHasNoBreak();
    void keys();
    void copyKeepsUnits();
};

void TestTMemo::readBack_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("read");

    // Units the box keeps as they are.
    const QString kept[][2] = {
        {QStringLiteral("NUL at start, middle and end"), units({0, 'a', 0, 'b', 0})},
        {QStringLiteral("lone high surrogate"), units({'a', 0xD800, 'b'})},
        {QStringLiteral("lone low surrogate at end"), units({'a', 0xDC00})},
        {QStringLiteral("low surrogate before high"), units({0xDC00, 0xD800})},
        {QStringLiteral("surrogate pair"), units({0xD83D, 0xDE00})},
        {QStringLiteral("U+FEFF at start and end"), units({0xFEFF, 'a', 0xFEFF})},
        {QStringLiteral("U+FFFE and U+FFFF"), units({0xFFFE, 0xFFFF, 'a'})},
        {QStringLiteral("noncharacters U+FDD2 and U+FDEF"), units({0xFDD2, 'a', 0xFDEF})},
        {QStringLiteral("noncharacter U+1FFFE as a pair"), units({0xD83F, 0xDFFE})},
        {QStringLiteral("U+FFFC and U+FFFD"), units({0xFFFC, 0xFFFD})},
        {QStringLiteral("no-break space U+00A0"), units({'a', 0xA0, 'b', 0xA0})},
        {QStringLiteral("line separator U+2028"), units({'a', 0x2028, 'b'})},
        {QStringLiteral("TAB, VT, FF and DEL"), units({9, 'a', 11, 12, 0x7F})},
        {QStringLiteral("only CR LF breaks"), units({13, 10, 13, 10, 13, 10})},
        {QStringLiteral("CR LF at end"), units({'a', 13, 10})},
        {QStringLiteral("empty"), QString()},
        {QStringLiteral("breaks around a NUL"), units({13, 10, 0, 13, 10})},
    };
    for (const auto &row : kept)
        QTest::newRow(qPrintable(row[0])) << row[1] << row[1];

    // Units that the box turns into a line break.
    QTest::newRow("lone LF") << units({'a', 10, 'b'}) << units({'a', 13, 10, 'b'});
    QTest::newRow("lone CR") << units({'a', 13, 'b'}) << units({'a', 13, 10, 'b'});
    QTest::newRow("CR CR LF") << units({13, 13, 10}) << units({13, 10, 13, 10});
    QTest::newRow("LF CR") << units({10, 13}) << units({13, 10, 13, 10});
    QTest::newRow("paragraph separator U+2029")
        << units({'a', 0x2029, 'b'}) << units({'a', 13, 10, 'b'});
    QTest::newRow("frame mark U+FDD0") << units({'a', 0xFDD0}) << units({'a', 13, 10});
    QTest::newRow("frame mark U+FDD1") << units({0xFDD1, 'b'}) << units({13, 10, 'b'});
}

void TestTMemo::readBack()
{
    QFETCH(QString, written);
    QFETCH(QString, read);

    TMemo memo;
    memo.setText(written);
    QCOMPARE(memo.Text(), read);

    // Writing back what was read is an equal text: the document is not touched.
    QSignalSpy changes(memo.document(), &QTextDocument::contentsChange);
    memo.setText(read);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(memo.Text(), read);
}

void TestTMemo::differentTextReplaces_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");

    // Each pair has equal lengths, so only the unit comparison can tell them apart.
    QTest::newRow("last unit differs") << QStringLiteral("a\r\nb") << QStringLiteral("a\r\nc");
    QTest::newRow("first unit differs") << QStringLiteral("a\r\nb") << QStringLiteral("c\r\nb");
    QTest::newRow("break moved") << QStringLiteral("ab\r\n") << QStringLiteral("a\r\nb");
    QTest::newRow("LF LF instead of CR LF") << QStringLiteral("a\r\nb") << QStringLiteral("a\n\nb");
    QTest::newRow("NUL instead of space") << QStringLiteral("a b") << units({'a', 0, 'b'});
    QTest::newRow("no-break space instead of space") << QStringLiteral("a b") << units({'a', 0xA0, 'b'});
    QTest::newRow("to empty") << QStringLiteral("a") << QString();
    QTest::newRow("from empty") << QString() << QStringLiteral("a");
}

void TestTMemo::differentTextReplaces()
{
    QFETCH(QString, before);
    QFETCH(QString, after);

    TMemo memo;
    memo.setText(before);
    memo.setText(after);
    QString expected = after;
    expected.replace(QStringLiteral("\n\n"), QStringLiteral("\r\n\r\n"));
    QCOMPARE(memo.Text(), expected);
}

void TestTMemo::equalTextLeavesBoxAlone()
{
    TMemo memo;
    memo.resize(200, 100);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));

    memo.setText(manyLines());
    memo.setFocus();
    // The user types a unit and deletes it: the text is as before, with undo steps.
    QTextCursor cursor = memo.textCursor();
    cursor.setPosition(120);
    memo.setTextCursor(cursor);
    QTest::keyClick(&memo, Qt::Key_X);
    QTest::keyClick(&memo, Qt::Key_Backspace);
    QCOMPARE(memo.Text(), manyLines());
    QVERIFY(memo.document()->isUndoAvailable());
    memo.verticalScrollBar()->setValue(memo.verticalScrollBar()->maximum() / 2);
    const int scroll = memo.verticalScrollBar()->value();
    QVERIFY(scroll > 0);

    QSignalSpy changes(memo.document(), &QTextDocument::contentsChange);
    memo.setText(manyLines());
    QCOMPARE(changes.count(), 0);
    QCOMPARE(memo.textCursor().position(), 120);
    QCOMPARE(memo.verticalScrollBar()->value(), scroll);
    QVERIFY(memo.document()->isUndoAvailable());

    // A different text replaces the whole box and starts a new undo history.
    memo.setText(QStringLiteral("other"));
    QCOMPARE(memo.Text(), QStringLiteral("other"));
    QVERIFY(!memo.document()->isUndoAvailable());
}

void TestTMemo::largeTextCompared_data()
{
    QTest::addColumn<int>("changedAt"); // in document units (a break is one); -1: none

    QTest::newRow("equal") << -1;
    QTest::newRow("first unit") << 0;
    QTest::newRow("last unit of a line") << 65598;
    QTest::newRow("break in the middle") << 65599;
    QTest::newRow("first unit of a line") << 65600;
    QTest::newRow("last unit before the final break") << 199998;
    QTest::newRow("final break") << 199999;
}

// The equal-text check compares line by line: a difference in any line or break of a
// large text must replace it, and an equal text must leave the box alone.
void TestTMemo::largeTextCompared()
{
    QFETCH(int, changedAt);

    // 2000 lines of 99 units and CR LF: a line is 100 document units, 101 text units.
    QString text;
    for (int line = 0; line < 2000; ++line)
        text += QString(99, QChar(u'a' + line % 26)) + QStringLiteral("\r\n");
    const auto textIndex = [](int unit) { return unit / 100 * 101 + unit % 100; };
    QString changed = text;
    QString expected = text;
    if (changedAt >= 0) {
        const qsizetype at = textIndex(changedAt);
        if (changed[at] == u'\r') { // CR LF becomes LF LF, two breaks
            changed[at] = u'\n';
            expected.insert(at + 2, QStringLiteral("\r\n"));
        } else {
            changed[at] = u'#';
            expected[at] = u'#';
        }
    }

    TMemo memo;
    memo.setText(text);
    QSignalSpy changes(memo.document(), &QTextDocument::contentsChange);
    memo.setText(changed);
    QCOMPARE(changes.isEmpty(), changedAt < 0);
    QCOMPARE(memo.Text(), expected);
}

void TestTMemo::clear()
{
    TMemo memo;
    memo.setText(manyLines());
    memo.Clear();
    QCOMPARE(memo.Text(), QString());
    QCOMPARE(memo.document()->blockCount(), 1);
}

void TestTMemo::wrappedLineHasNoBreak()
{
    TMemo memo;
    memo.resize(120, 200);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    const QString line = QStringLiteral("word ").repeated(100);
    memo.setText(line);
    QCOMPARE(memo.lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QVERIFY(memo.document()->firstBlock().layout()->lineCount() > 1);
    QCOMPARE(memo.Text(), line);
}

void TestTMemo::keys()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *first = new TMemo(&window);
    auto *second = new TMemo(&window);
    layout->addWidget(first);
    layout->addWidget(second);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    first->setFocus();

    QTest::keyClicks(first, QStringLiteral("ab"));
    QTest::keyClick(first, Qt::Key_Return);
    QTest::keyClick(first, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(first, Qt::Key_C);
    QCOMPARE(first->Text(), QStringLiteral("ab\r\n\r\nc"));

    // Tab moves on and never enters the text.
    QTest::keyClick(first, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), second);
    QCOMPARE(first->Text(), QStringLiteral("ab\r\n\r\nc"));
    QCOMPARE(second->Text(), QString());
    QCOMPARE(first->maximumBlockCount(), 0); // no length limit
    QVERIFY(!first->isReadOnly());
}

void TestTMemo::copyKeepsUnits()
{
    TMemo memo;
    const QString text = units({'a', 0xA0, 'b', 0x2028, 'c', 13, 10, 'd'});
    memo.setText(text);
    memo.selectAll();
    memo.copy();
    QCOMPARE(QApplication::clipboard()->text(), units({'a', 0xA0, 'b', 0x2028, 'c', 10, 'd'}));
}

QTEST_MAIN(TestTMemo)
#include "tst_tmemo.moc"
