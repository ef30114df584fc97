// Loading the translations for a locale: Qt's own and the program's, each on its own, and
// nothing at all when neither exists.

#include "translations.h"

#include <QApplication>
#include <QTranslator>
#include <QtTest>

class TranslationsTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void load_data();
    void load();
};

namespace {
const char *missingDirectory = "/nonexistent/qt6/translations";
}

// The translators belong to the application object; deleting them uninstalls them.
void TranslationsTest::cleanup()
{
    qDeleteAll(qApp->findChildren<QTranslator *>());
    QGuiApplication::setLayoutDirection(Qt::LayoutDirectionAuto);
}

void TranslationsTest::load_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("qtFilesPresent");
    QTest::addColumn<QString>("ownMessage"); // "Error" of the style manager
    QTest::addColumn<QString>("qtMessage");  // the edit boxes' "&Undo"
    QTest::addColumn<Qt::LayoutDirection>("direction"); // before and after

    const QString error = QStringLiteral("Error");
    const QString undo = QStringLiteral("&Undo");
    QTest::newRow("Simplified Chinese") << QStringLiteral("zh_CN") << true << QStringLiteral(u"错误") << QStringLiteral(u"撤消(&U)") << Qt::LeftToRight;
    QTest::newRow("Simplified Chinese, Qt's files missing") << QStringLiteral("zh_CN") << false << QStringLiteral(u"错误") << undo << Qt::LeftToRight;
    QTest::newRow("German: Qt's only") << QStringLiteral("de_DE") << true << error << QStringLiteral("&Rückgängig") << Qt::LeftToRight;
    QTest::newRow("English") << QStringLiteral("en_US") << true << error << undo << Qt::LeftToRight;
    QTest::newRow("no files for the language") << QStringLiteral("yo_NG") << true << error << undo << Qt::LeftToRight;
    QTest::newRow("Arabic: Qt's texts, the layout stays left to right")
        << QStringLiteral("ar_EG") << true << error << QStringLiteral(u"&تراجع") << Qt::LeftToRight;
    QTest::newRow("Chinese after Qt's -reverse: still mirrored")
        << QStringLiteral("zh_CN") << true << QStringLiteral(u"错误") << QStringLiteral(u"撤消(&U)") << Qt::RightToLeft;
}

void TranslationsTest::load()
{
    QFETCH(QString, locale);
    QFETCH(bool, qtFilesPresent);
    QFETCH(QString, ownMessage);
    QFETCH(QString, qtMessage);
    QFETCH(Qt::LayoutDirection, direction);

    if (direction == Qt::RightToLeft)
        QGuiApplication::setLayoutDirection(Qt::RightToLeft); // what -reverse does at start
    if (qtFilesPresent)
        LoadTranslations(QLocale(locale));
    else
        LoadTranslations(QLocale(locale), QString::fromLatin1(missingDirectory));
    QCoreApplication::processEvents(); // the language change reaches the application

    QCOMPARE(QCoreApplication::translate("TStyleManager", "Error"), ownMessage);
    QCOMPARE(QCoreApplication::translate("QWidgetTextControl", "&Undo"), qtMessage);
    QCOMPARE(QGuiApplication::layoutDirection(), direction);
}

QTEST_MAIN(TranslationsTest)
#include "tst_translations.moc"
