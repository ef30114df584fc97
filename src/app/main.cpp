#include "Unit1.h"
#include "tapplication.h"
#include "tstylemanager.h"

#include <QGuiApplication>

#include <exception>

namespace {

// What desktops and the window manager know the program by.
void setApplicationIdentity()
{
    QCoreApplication::setApplicationName(QStringLiteral("Morvik"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0.0"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("morvik.org"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.morvik.Morvik"));
}

} // namespace

int main(int argc, char *argv[])
{
    setApplicationIdentity();
    TApplication application(argc, argv);
    try {
        Application->Initialize();
        Application->setMainFormOnTaskBar(true);
        TStyleManager::TrySetStyle(QStringLiteral("Luna"), true);
        Application->CreateForm(Form1);
        Application->Run();
    } catch (...) {
        return LastChanceHandler(std::current_exception());
    }
    return 0;
}
