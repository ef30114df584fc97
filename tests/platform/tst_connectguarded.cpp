/*
 * Checks what happens when a slot connected through connectGuarded throws. A clicked button runs a
 * handler that calls the action of the current data row, while a repeating timer closes open
 * message boxes and gathers their descriptions in a shared list. The test then compares that list
 * and the handler's run count after a click from code and again after a mouse click. The list must
 * be emptied before each click, since the timer only appends to it.
 */
#include "connectguarded.h"
#include "messageboxes.h"
#include "tapplication.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <new>
#include <stdexcept>

namespace {

// A receiver whose handler does whatever the test case asks.
class Receiver : public QObject
{
public:
    // Empty for the row in which nothing is thrown; Handler tests for that, because calling an
    // empty std::function would itself throw.
    std::function<void()> action;
    int runs = 0;

    void Handler()
    {
        // Counted before the action, so a run that ends in an exception still counts.
        ++runs;
        if (action)
            action();
    }
};

} // namespace

class TestConnectGuarded : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void handlerErrors_data();
    void handlerErrors();

private:
    QTimer boxCloser;
    QStringList boxes;
};

void TestConnectGuarded::initTestCase()
{
    // A box opened by a handler blocks the click until it is closed, so the closing has to come
    // from a timer that fires inside the box's own event loop.
    connect(&boxCloser, &QTimer::timeout, this, [this] { boxes += closeMessageBoxes(); });
    boxCloser.start(10);
}

void TestConnectGuarded::handlerErrors_data()
{
    QTest::addColumn<std::function<void()>>("action");
    QTest::addColumn<QStringList>("expectedBoxes");

    const auto box = [](const char *text) {
        return QStringList{QStringLiteral("tst_connectguarded | %1 | Critical | OK").arg(QLatin1String(text))};
    };
    QTest::newRow("nothing thrown") << std::function<void()>() << QStringList();
    QTest::newRow("error: a box with its message")
        << std::function<void()>([] { throw std::runtime_error("the command failed"); }) << box("the command failed");
    QTest::newRow("out of memory")
        << std::function<void()>([] { throw std::bad_alloc(); }) << box("Out of memory");
    QTest::newRow("EAbort is silent") << std::function<void()>([] { throw EAbort(); }) << QStringList();
}

// The exception ends at the connection: a click from code, outside any event and so
// outside the application's notify(), returns normally; a click with the mouse leaves
// the button up and clickable.
void TestConnectGuarded::handlerErrors()
{
    QFETCH(std::function<void()>, action);
    QFETCH(QStringList, expectedBoxes);

    QPushButton button;
    Receiver receiver;
    receiver.action = action;
    connectGuarded(&button, &QAbstractButton::clicked, &receiver, &Receiver::Handler);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));

    // Drops anything the timer gathered while the window was being exposed.
    boxes.clear();
    try {
        button.click();
    } catch (...) {
        QFAIL("the exception went past the connection");
    }
    QCOMPARE(receiver.runs, 1);
    QCOMPARE(boxes, expectedBoxes);

    boxes.clear();
    QTest::mouseClick(&button, Qt::LeftButton);
    // The counter is not reset between the clicks, so 2 means one run for each click.
    QCOMPARE(receiver.runs, 2);
    QCOMPARE(boxes, expectedBoxes);
    QVERIFY(!button.isDown());
}

int main(int argc, char *argv[])
{
    // Widgets need an application object; declared first, it is also destroyed last, after the
    // test object and its timer.
    TApplication application(argc, argv);
    TestConnectGuarded test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_connectguarded.moc"
