#include "usersettings.h"

#include "convert.h"
#include "settings.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <stdexcept>
#include <string>

QString UserSettingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/morvik/morvik.toml");
}

std::optional<QString> ConvertWithUserSettings(morvik::Direction direction, const QString &text)
{
    const QString path = UserSettingsPath();
    if (!QFileInfo::exists(path))
        return std::nullopt;
    morvik::Options options;
    try {
        const std::string file = path.toStdString();
        // The file alone, for no file in particular: its overrides name none.
        morvik::settings::Resolver resolver(file);
        options = morvik::settings::optionsFor(resolver.forPath(file), direction).options;
    } catch (const morvik::settings::SettingsError &error) {
        throw std::runtime_error(error.what());
    }
    const std::u16string converted =
        morvik::Converter(options).convert(std::u16string_view(reinterpret_cast<const char16_t *>(text.utf16()),
                                                               std::size_t(text.size())));
    return QString(reinterpret_cast<const QChar *>(converted.data()), qsizetype(converted.size()));
}
