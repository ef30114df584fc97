#pragma once

#include "stylefile.h"

#include <QString>
#include <QStringList>

#include <stdexcept>

// Raised when style resources cannot be loaded; the message names the resources.
class EStyleEngineException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct StyleDiscovery
{
    QList<StyleFile> styles;   // in the order found, each under its stored name
    QStringList failedNames;   // resource names that could not be loaded
};

// Reads every file in directory as a style file. A failure is noted by the file's
// name and does not stop the others; a stored name already taken (ignoring case)
// is a failure too.
StyleDiscovery DiscoverStyles(const QString &directory);

// "Unable to load style 'X'" or "Unable to load styles: X, Y"; empty for no names.
QString StyleLoadErrorMessage(const QStringList &failedNames);

class TStyleManager
{
public:
    // Where the program's styles live: resources of type VCLSTYLE.
    static inline const QString ResourceDirectory = QStringLiteral(":/VCLSTYLE");

    // The first call discovers the style resources; while any of them failed, every
    // call throws EStyleEngineException. Otherwise the style whose stored name matches name, ignoring case, is
    // applied to the application. Without a match: false, an "Error" box when
    // showErrorDialog is set, and the ordinary look.
    static bool TrySetStyle(const QString &name, bool showErrorDialog = true);

    // The stored name of the active style; empty while the ordinary look is active.
    static QString ActiveStyleName();

    // Stored names of the discovered styles.
    static QStringList StyleNames();

private:
    TStyleManager() = delete;
};
