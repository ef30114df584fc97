#include "Unit1.h"
#include "tmemo.h"

#include <QApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <functional>
#include <memory>

namespace {
// The five sample lines, each followed by CR LF: 27 code units.
const QString sample = QStringLiteral(u"\u5168\u89D2\u534A\u89D2\u8F6C\u6362\uFF11\uFF12\uFF13\u3000"
                                      u"\uFF21\uFF22\uFF23\r\n\uFF1F\r\n\uFF0F\r\n\uFF0C\r\n\u3002\r\n");
// The sample converted to half-width.
const QString sampleHalf = QStringLiteral(u"\u5168\u89D2\u534A\u89D2\u8F6C\u6362123 ABC\r\n"
                                          u"?\r\n/\r\n,\r\n.\r\n");

enum class Press { Mouse, Space, Enter };
} // namespace

Q_DECLARE_METATYPE(Press)

class TestUnit1 : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startState();
    void controls_data();
    void controls();
    void conversions_data();
    void conversions();
    void samePressLeavesMemo2Alone();
    void editedMemo2IsReplaced();
    void clearThenConvert();
    void tabOrder();
    void escapeAndEnter();
    void inertButtons_data();
    void inertButtons();
    void exitButton();
    void closeBox();

private:
    template<typename T = QWidget>
    T *child(const char *name) const
    {
        auto *widget = form->findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }
    TMemo *memo1() const { return child<TMemo>("Memo1"); }
    TMemo *memo2() const { return child<TMemo>("Memo2"); }
    QPushButton *button(const char *name) const { return child<QPushButton>(name); }
    void press(QPushButton *target, Press how);
    int runLoopUntilClosed(const std::function<void()> &close);

    std::unique_ptr<TForm1> form;
};

void TestUnit1::init()
{
    form = std::make_unique<TForm1>();
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
}

void TestUnit1::cleanup()
{
    form.reset();
}

void TestUnit1::press(QPushButton *target, Press how)
{
    switch (how) {
    case Press::Mouse:
        QTest::mouseClick(target, Qt::LeftButton);
        break;
    case Press::Space:
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Space);
        break;
    case Press::Enter:
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Return);
        break;
    }
}

void TestUnit1::startState()
{
    QCOMPARE(form->windowTitle(), QStringLiteral("Morvik"));
    QCOMPARE(form->size(), QSize(637, 466));
    QCOMPARE(form->minimumSize(), QSize(637, 466));
    QCOMPARE(form->maximumSize(), QSize(637, 466));
    const Qt::WindowFlags flags = form->windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    const QPoint centre = form->screen()->availableGeometry().center();
    QVERIFY2((form->geometry().center() - centre).manhattanLength() <= 2, "window not centred");
    QCOMPARE(form->font().family(), QStringLiteral("Tahoma"));
    QCOMPARE(form->font().pointSize(), 8);

    QCOMPARE(memo1()->Text(), sample);
    QCOMPARE(memo1()->Text().size(), 27);
    QCOMPARE(memo2()->Text(), QString());
    QCOMPARE(QApplication::focusWidget(), memo1());
    QCOMPARE(child<QStatusBar>("StatusBar1")->currentMessage(), QString());
    QVERIFY(!child<QStatusBar>("StatusBar1")->isSizeGripEnabled());
    QCOMPARE(child<QGroupBox>("GroupBox1")->title(), QString());

    for (TMemo *memo : {memo1(), memo2()}) {
        QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QVERIFY(memo->tabChangesFocus());
        QVERIFY(!memo->isReadOnly());
    }

    const QString screenshot = qEnvironmentVariable("MORVIK_SCREENSHOT");
    if (!screenshot.isEmpty())
        QVERIFY(form->grab().save(screenshot, "PNG"));
}

void TestUnit1::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");

    const QString form = QStringLiteral("TForm1");
    const QString frame = QStringLiteral("GroupBox1");
    QTest::newRow("Memo1") << QStringLiteral("Memo1") << form << QRect(0, 0, 637, 201) << QString();
    QTest::newRow("GroupBox1") << frame << form << QRect(0, 201, 637, 48) << QString();
    QTest::newRow("Memo2") << QStringLiteral("Memo2") << form << QRect(0, 249, 637, 161) << QString();
    QTest::newRow("StatusBar1") << QStringLiteral("StatusBar1") << form << QRect(0, 447, 637, 19) << QString();
    QTest::newRow("Button3") << QStringLiteral("Button3") << form << QRect(544, 416, 75, 25)
                             << QStringLiteral(u"\u9000\u51FA");
    QTest::newRow("Button4") << QStringLiteral("Button4") << form << QRect(432, 416, 75, 25)
                             << QStringLiteral(u"\u8F6F\u4EF6\u66F4\u65B0");
    QTest::newRow("Button5") << QStringLiteral("Button5") << form << QRect(304, 416, 99, 25)
                             << QStringLiteral(u"\u5728\u7EBF\u6587\u672C\u5DE5\u5177\u7BB1");
    // Button1 runs ToHalfWidth and Button2 ToFullWidth: the captions say so.
    QTest::newRow("Button1") << QStringLiteral("Button1") << frame << QRect(160, 17, 75, 25)
                             << QStringLiteral(u"\u5168\u89D2\u8F6C\u534A\u89D2");
    QTest::newRow("Button2") << QStringLiteral("Button2") << frame << QRect(361, 17, 75, 25)
                             << QStringLiteral(u"\u534A\u89D2\u8F6C\u5168\u89D2");
    QTest::newRow("Button6") << QStringLiteral("Button6") << frame << QRect(263, 16, 75, 25)
                             << QStringLiteral(u"\u6E05\u7A7A");
}

void TestUnit1::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);

    QWidget *widget = form->findChild<QWidget *>(name);
    QVERIFY(widget);
    QCOMPARE(widget->parentWidget()->objectName(), parent);
    QCOMPARE(widget->geometry(), geometry);
    QVERIFY(widget->isVisible());
    if (auto *pushButton = qobject_cast<QPushButton *>(widget)) {
        QCOMPARE(pushButton->text(), caption);
        QVERIFY(!pushButton->isDefault());
        QVERIFY(!pushButton->autoDefault());
        QVERIFY(pushButton->shortcut().isEmpty()); // no Alt-letter shortcut
    }
}

void TestUnit1::conversions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");

    QTest::newRow("Button1 on the sample") << QStringLiteral("Button1") << sample << sampleHalf;
    QTest::newRow("Button2 on the sample") << QStringLiteral("Button2") << sample << sample;
    QTest::newRow("Button2 on a, space, full stop")
        << QStringLiteral("Button2") << QStringLiteral("a .") << QStringLiteral(u"\uFF41\u3000\u3002");
    QTest::newRow("Button1 back to a, space, full stop")
        << QStringLiteral("Button1") << QStringLiteral(u"\uFF41\u3000\u3002") << QStringLiteral("a .");
    QTest::newRow("Button2 keeps TAB and CR LF")
        << QStringLiteral("Button2") << QStringLiteral("a\tb\r\n")
        << QStringLiteral(u"\uFF41\t\uFF42\r\n");
    QTest::newRow("Button1 on empty input") << QStringLiteral("Button1") << QString() << QString();
    QTest::newRow("Button2 on empty input") << QStringLiteral("Button2") << QString() << QString();
}

// Each conversion by mouse, Space and Enter: Memo1 stays, Memo2 gets the whole result.
void TestUnit1::conversions()
{
    QFETCH(QString, name);
    QFETCH(QString, input);
    QFETCH(QString, output);

    for (Press how : {Press::Mouse, Press::Space, Press::Enter}) {
        memo1()->setText(input);
        memo2()->setText(QStringLiteral("left over\r\nfrom before"));
        press(button(qPrintable(name)), how);
        QCOMPARE(memo2()->Text(), output);
        QCOMPARE(memo1()->Text(), input);
        QVERIFY(form->isVisible());
    }
}

void TestUnit1::samePressLeavesMemo2Alone()
{
    QString input;
    for (int i = 0; i < 100; ++i)
        input += QStringLiteral(u"\uFF41\uFF42\uFF43 %1\r\n").arg(i);
    memo1()->setText(input);
    QTest::mouseClick(button("Button1"), Qt::LeftButton);

    // The user types into Memo2 and takes it back: same text, with undo steps.
    TMemo *output = memo2();
    output->setFocus();
    QTextCursor cursor = output->textCursor();
    cursor.setPosition(50);
    output->setTextCursor(cursor);
    QTest::keyClick(output, Qt::Key_Z);
    QTest::keyClick(output, Qt::Key_Backspace);
    output->verticalScrollBar()->setValue(output->verticalScrollBar()->maximum() / 2);
    const int scroll = output->verticalScrollBar()->value();
    QVERIFY(scroll > 0);
    QVERIFY(output->document()->isUndoAvailable());

    QSignalSpy changes(output->document(), &QTextDocument::contentsChange);
    QTest::mouseClick(button("Button1"), Qt::LeftButton);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(output->textCursor().position(), 50);
    QCOMPARE(output->verticalScrollBar()->value(), scroll);
    QVERIFY(output->document()->isUndoAvailable());
}

void TestUnit1::editedMemo2IsReplaced()
{
    QTest::mouseClick(button("Button1"), Qt::LeftButton);
    memo2()->setFocus();
    memo2()->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo2(), QStringLiteral("typed"));
    QTest::keyClick(memo2(), Qt::Key_Return);
    QCOMPARE(memo2()->Text(), sampleHalf + QStringLiteral("typed\r\n"));

    QTest::mouseClick(button("Button1"), Qt::LeftButton);
    QCOMPARE(memo2()->Text(), sampleHalf);
}

void TestUnit1::clearThenConvert()
{
    QTest::mouseClick(button("Button2"), Qt::LeftButton);
    QCOMPARE(memo2()->Text(), sample);

    QTest::mouseClick(button("Button6"), Qt::LeftButton);
    QCOMPARE(memo1()->Text(), QString());
    QCOMPARE(memo2()->Text(), QString());

    memo2()->setText(QStringLiteral("x"));
    QTest::mouseClick(button("Button1"), Qt::LeftButton);
    QCOMPARE(memo2()->Text(), QString());
    QVERIFY(form->isVisible());
}

void TestUnit1::tabOrder()
{
    const QStringList order = {QStringLiteral("Memo2"),   QStringLiteral("Button3"),
                               QStringLiteral("Button4"), QStringLiteral("Button5"),
                               QStringLiteral("Button1"), QStringLiteral("Button2"),
                               QStringLiteral("Button6"), QStringLiteral("Memo1")};
    QCOMPARE(QApplication::focusWidget(), memo1());
    QStringList forward;
    for (qsizetype i = 0; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        forward << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(forward, order);

    QStringList backward;
    for (qsizetype i = 0; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        backward.prepend(QApplication::focusWidget()->objectName());
    }
    // Visited backwards from Memo1, recorded front to back: Memo1 first, then the rest.
    QCOMPARE(backward, QStringList(order.mid(order.size() - 1) + order.mid(0, order.size() - 1)));
    QCOMPARE(memo1()->Text(), sample); // Tab never entered the text
    QCOMPARE(memo2()->Text(), QString());
}

// Esc presses nothing anywhere; Enter in a memo is a line break, not a button press.
void TestUnit1::escapeAndEnter()
{
    const char *controls[] = {"Memo1", "Memo2", "Button1", "Button2", "Button3",
                              "Button4", "Button5", "Button6"};
    for (const char *name : controls) {
        QWidget *widget = child(name);
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key_Escape);
        QVERIFY2(form->isVisible(), name);
        QCOMPARE(memo1()->Text(), sample);
        QCOMPARE(memo2()->Text(), QString());
    }

    memo1()->setFocus();
    memo1()->moveCursor(QTextCursor::End);
    QTest::keyClick(memo1(), Qt::Key_Return);
    QCOMPARE(memo1()->Text(), sample + QStringLiteral("\r\n"));
    QCOMPARE(memo2()->Text(), QString());
    QCOMPARE(QApplication::focusWidget(), memo1());
}

void TestUnit1::inertButtons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Press>("how");
    for (const char *name : {"Button4", "Button5"}) {
        QTest::addRow("%s by mouse", name) << QString::fromLatin1(name) << Press::Mouse;
        QTest::addRow("%s by Space", name) << QString::fromLatin1(name) << Press::Space;
        QTest::addRow("%s by Enter", name) << QString::fromLatin1(name) << Press::Enter;
    }
}

void TestUnit1::inertButtons()
{
    QFETCH(QString, name);
    QFETCH(Press, how);

    memo2()->setText(QStringLiteral("output"));
    QPushButton *target = button(qPrintable(name));
    QSignalSpy clicks(target, &QAbstractButton::clicked);
    press(target, how);
    QCOMPARE(clicks.count(), 1); // it was pressed, and nothing follows
    QVERIFY(form->isVisible());
    QCOMPARE(memo1()->Text(), sample);
    QCOMPARE(memo2()->Text(), QStringLiteral("output"));
}

// Closing the window ends the event loop: exec() returns 0, as the program's does.
// The fail-safe exit only keeps a fault from hanging the test.
int TestUnit1::runLoopUntilClosed(const std::function<void()> &close)
{
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    QTimer::singleShot(0, form.get(), close);
    QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(2); });
    const int code = QApplication::exec();
    if (lastClosed.count() != 1)
        return -1;
    return code;
}

void TestUnit1::exitButton()
{
    QCOMPARE(runLoopUntilClosed([this] { QTest::mouseClick(button("Button3"), Qt::LeftButton); }), 0);
    QVERIFY(!form->isVisible());
}

void TestUnit1::closeBox()
{
    QCOMPARE(runLoopUntilClosed([this] { form->close(); }), 0);
    QVERIFY(!form->isVisible());
}

QTEST_MAIN(TestUnit1)
#include "tst_unit1.moc"
