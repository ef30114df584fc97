#include "tstylemanager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>

namespace {

// Discovery runs once per process, on the first request; its error stays for every later
// request.
struct StyleRegistry
{
    bool discovered = false;
    QList<StyleFile> styles;
    QString discoveryError;
    QString activeName;
};

StyleRegistry &registry()
{
    static StyleRegistry instance;
    return instance;
}

const StyleFile *findStyle(const QList<StyleFile> &styles, const QString &name)
{
    for (const StyleFile &style : styles) {
        if (style.name.compare(name, Qt::CaseInsensitive) == 0)
            return &style;
    }
    return nullptr;
}

void useOrdinaryLook()
{
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setPalette(QApplication::style()->standardPalette());
    qApp->setStyleSheet(QString());
}

void showStyleNotFound(const QString &name)
{
    QMessageBox box(QMessageBox::Critical, QCoreApplication::translate("TStyleManager", "Error"),
                    QCoreApplication::translate("TStyleManager", "Style '%1' not found").arg(name));
    QPushButton *close = box.addButton(QCoreApplication::translate("TStyleManager", "&Close"), QMessageBox::AcceptRole);
    box.setDefaultButton(close);
    box.setEscapeButton(close);
    box.exec();
}

} // namespace

StyleDiscovery DiscoverStyles(const QString &directory)
{
    StyleDiscovery found;
    const QDir dir(directory);
    const QStringList names = dir.entryList(QDir::Files, QDir::Name);
    for (const QString &resourceName : names) {
        QFile file(dir.filePath(resourceName));
        // A file larger than anything it may unpack to is not read at all.
        StyleFileResult result;
        if (!file.open(QIODevice::ReadOnly) || file.size() > StyleUnpackLimit)
            result.error = QStringLiteral("unreadable or too large");
        else
            result = ReadStyleFile(file.readAll());
        if (!result.ok() || findStyle(found.styles, result.style.name)) {
            found.failedNames.append(resourceName);
            continue;
        }
        found.styles.append(result.style);
    }
    return found;
}

QString StyleLoadErrorMessage(const QStringList &failedNames)
{
    if (failedNames.isEmpty())
        return {};
    if (failedNames.size() == 1)
        return QCoreApplication::translate("TStyleManager", "Unable to load style '%1'").arg(failedNames.front());
    return QCoreApplication::translate("TStyleManager", "Unable to load styles: %1")
        .arg(failedNames.join(QStringLiteral(", ")));
}

bool TStyleManager::TrySetStyle(const QString &name, bool showErrorDialog)
{
    StyleRegistry &reg = registry();
    if (!reg.discovered) {
        StyleDiscovery found = DiscoverStyles(ResourceDirectory);
        reg.styles = std::move(found.styles);
        reg.discoveryError = StyleLoadErrorMessage(found.failedNames);
        reg.discovered = true;
    }
    if (!reg.discoveryError.isEmpty())
        throw EStyleEngineException(reg.discoveryError.toStdString());

    const StyleFile *style = findStyle(reg.styles, name);
    if (!style) {
        if (showErrorDialog)
            showStyleNotFound(name);
        if (reg.activeName.isEmpty())
            useOrdinaryLook();
        return false;
    }

    // Fusion draws whatever the sheet leaves alone, in the style's palette.
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setPalette(ApplyStylePalette(style->palette, QApplication::style()->standardPalette()));
    qApp->setStyleSheet(style->styleSheet);
    reg.activeName = style->name;
    return true;
}

QString TStyleManager::ActiveStyleName()
{
    return registry().activeName;
}

QStringList TStyleManager::StyleNames()
{
    QStringList names;
    for (const StyleFile &style : registry().styles)
        names.append(style.name);
    return names;
}
