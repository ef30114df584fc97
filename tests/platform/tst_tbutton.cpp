#include "tbutton.h"

#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

class TestTButton : public QObject
{
    Q_OBJECT

private slots:
    void keys_data();
    void keys();
    void neverDefault();
};

void TestTButton::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("clicks");

    QTest::newRow("Space") << int(Qt::Key_Space) << Qt::KeyboardModifiers() << 1;
    QTest::newRow("Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers() << 1;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << 1;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << Qt::KeyboardModifiers() << 0;
    QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ControlModifier) << 0;
    QTest::newRow("letter") << int(Qt::Key_A) << Qt::KeyboardModifiers() << 0;
}

// Only the focused button is pressed.
void TestTButton::keys()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, clicks);

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *focused = new TButton(&window);
    auto *other = new TButton(&window);
    layout->addWidget(focused);
    layout->addWidget(other);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    focused->setFocus();

    QSignalSpy focusedClicks(focused, &QAbstractButton::clicked);
    QSignalSpy otherClicks(other, &QAbstractButton::clicked);
    QTest::keyClick(focused, Qt::Key(key), modifiers);
    QCOMPARE(focusedClicks.count(), clicks);
    QCOMPARE(otherClicks.count(), 0);
}

void TestTButton::neverDefault()
{
    TButton button;
    QVERIFY(!button.autoDefault());
    QVERIFY(!button.isDefault());
}

QTEST_MAIN(TestTButton)
#include "tst_tbutton.moc"
