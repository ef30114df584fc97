#pragma once

#include <QLibraryInfo>
#include <QLocale>
#include <QString>

// Installs, for `locale`, Qt's own translations (standard buttons, the edit boxes'
// context menu) from `qtDirectory` and the program's own from :/i18n. Each part that
// has no file for the locale stays in English; start-up goes on either way. The
// translators belong to the application object, which must exist.
void LoadTranslations(const QLocale &locale = QLocale(),
                      const QString &qtDirectory = QLibraryInfo::path(QLibraryInfo::TranslationsPath));
