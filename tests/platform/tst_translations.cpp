// Loading the translations for a locale: Qt's own and the program's, each on its own, and
// nothing at all when neither exists.

#include "translations.h"
#include "tstylemanager.h"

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
    void styleLoadError_data();
    void styleLoadError();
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
    QTest::newRow("Traditional Chinese") << QStringLiteral("zh_TW") << true << QStringLiteral(u"錯誤") << QStringLiteral(u"復原(&U)") << Qt::LeftToRight;
    QTest::newRow("Japanese") << QStringLiteral("ja_JP") << true << QStringLiteral(u"エラー") << QStringLiteral(u"元に戻す(&U)") << Qt::LeftToRight;
    QTest::newRow("Japanese, Qt's files missing") << QStringLiteral("ja_JP") << false << QStringLiteral(u"エラー") << undo << Qt::LeftToRight;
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

// The message of the error that ends start-up is made before anything shows it.
void TranslationsTest::styleLoadError_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("failedNames");
    QTest::addColumn<QString>("message");

    const QStringList one{QStringLiteral("BADSIG")};
    const QStringList two{QStringLiteral("BADSIG"), QStringLiteral("BROKEN")};
    QTest::newRow("English, one resource") << QStringLiteral("en_US") << one << QStringLiteral("Unable to load style 'BADSIG'");
    QTest::newRow("English, two resources") << QStringLiteral("en_US") << two << QStringLiteral("Unable to load styles: BADSIG, BROKEN");
    QTest::newRow("Chinese, one resource") << QStringLiteral("zh_CN") << one << QStringLiteral(u"无法加载样式“BADSIG”");
    QTest::newRow("Chinese, two resources") << QStringLiteral("zh_CN") << two << QStringLiteral(u"无法加载样式：BADSIG, BROKEN");
    QTest::newRow("Traditional Chinese, one resource") << QStringLiteral("zh_TW") << one << QStringLiteral(u"無法載入樣式「BADSIG」");
    QTest::newRow("Japanese, two resources") << QStringLiteral("ja_JP") << two << QStringLiteral(u"スタイルを読み込めません：BADSIG, BROKEN");
}

void TranslationsTest::styleLoadError()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, failedNames);
    QFETCH(QString, message);

    LoadTranslations(QLocale(locale));
    QCOMPARE(StyleLoadErrorMessage(failedNames), message);
}

QTEST_MAIN(TranslationsTest)
#include "tst_translations.moc"
