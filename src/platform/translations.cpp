#include "translations.h"

#include <QGuiApplication>
#include <QTranslator>

#include <memory>

namespace {

void install(const QLocale &locale, const QString &name, const QString &directory)
{
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    if (translator->load(locale, name, QStringLiteral("_"), directory))
        QCoreApplication::installTranslator(translator.release());
}

} // namespace

void LoadTranslations(const QLocale &locale, const QString &qtDirectory)
{
    // The window's layout is fixed: a right-to-left language of Qt's texts must not mirror
    // it. Only Qt's own -reverse does, and that has been applied already.
    QGuiApplication::setLayoutDirection(QGuiApplication::layoutDirection());
    install(locale, QStringLiteral("qtbase"), qtDirectory);
    install(locale, QStringLiteral("morvik"), QStringLiteral(":/i18n"));
}
