#include "Unit1.h"
#include "tmemo.h"
#include "usersettings.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <stdexcept>

// The window's buttons with the user's settings file ($XDG_CONFIG_HOME/morvik/
// morvik.toml): its classes and other conversion keys count, other keys do not, no file
// converts as always, and a wrong file converts nothing.

class TestUserSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void buttons_data();
    void buttons();

private:
    QTemporaryDir m_config;
};

void TestUserSettings::initTestCase()
{
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    QCOMPARE(UserSettingsPath(), m_config.path() + QStringLiteral("/morvik/morvik.toml"));
}

void TestUserSettings::buttons_data()
{
    QTest::addColumn<QByteArray>("settings"); // empty: no file
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");      // what Memo2 shows after the press
    QTest::addColumn<QString>("error");       // what a wrong file's error says

    const QString toHalf = QStringLiteral("Button1");
    const QString toFull = QStringLiteral("Button2");
    QTest::newRow("no settings file: as always") << QByteArray() << toFull << QStringLiteral(u"ｶﾞa.")
                                                 << QStringLiteral(u"ｶﾞａ。") << QString();
    QTest::newRow("add kana") << QByteArray("add = [\"kana\"]\n") << toFull << QStringLiteral(u"ｶﾞa.")
                              << QStringLiteral(u"ガａ。") << QString();
    QTest::newRow("only punct") << QByteArray("only = [\"punct\"]\n") << toHalf << QStringLiteral(u"Ａ，")
                                << QStringLiteral(u"Ａ,") << QString();
    QTest::newRow("period to full width") << QByteArray("period = \"fullwidth\"\n") << toFull << QStringLiteral(u"a.")
                                          << QStringLiteral(u"ａ．") << QString();
    QTest::newRow("period is no error to half width") << QByteArray("period = \"fullwidth\"\n") << toHalf
                                                      << QStringLiteral(u"ａ．") << QStringLiteral(u"a.") << QString();
    QTest::newRow("a project's keys: the buttons keep their direction")
        << QByteArray("direction = \"half\"\nexclude = [\"vendor\"]\n") << toFull << QStringLiteral(u"a")
        << QStringLiteral(u"ａ") << QString();
    QTest::newRow("a wrong value converts nothing") << QByteArray("add = [\"emoji\"]\n") << toFull << QStringLiteral(u"a")
                                                    << QStringLiteral(u"before") << QStringLiteral("morvik.toml:1:7: in key 'add'");
    QTest::newRow("a syntax error converts nothing") << QByteArray("add = [\n") << toHalf << QStringLiteral(u"ａ")
                                                     << QStringLiteral(u"before") << QStringLiteral("morvik.toml:1:9: ");
}

void TestUserSettings::buttons()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, button);
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(QString, error);
    const QString path = UserSettingsPath();
    QFile::remove(path);
    if (!settings.isEmpty()) {
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(settings);
    }
    TForm1 form;
    auto *memo1 = form.findChild<TMemo *>(QStringLiteral("Memo1"));
    auto *memo2 = form.findChild<TMemo *>(QStringLiteral("Memo2"));
    QVERIFY(memo1 && memo2);
    memo1->setText(input);
    memo2->setText(QStringLiteral("before"));
    // The handlers themselves, so that an error comes here rather than to a message box.
    const auto press = button == QLatin1String("Button1") ? &TForm1::Button1Click : &TForm1::Button2Click;
    try {
        (form.*press)();
        QVERIFY2(error.isEmpty(), "no error");
    } catch (const std::runtime_error &e) {
        QVERIFY2(!error.isEmpty() && QString::fromUtf8(e.what()).contains(error), e.what());
    }
    QCOMPARE(memo2->Text(), output);
}

QTEST_MAIN(TestUserSettings)
#include "tst_usersettings.moc"
