#include "startup.h"

#include "Unit1.h"
#include "commandline.h"
#include "memorypolicy.h"
#include "tapplication.h"
#include "tstylemanager.h"
#include "translations.h"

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

void CreateForm1(TApplication &application)
{
    application.CreateForm(Form1);
}

int RunMorvik(int &argc, char **argv, MainFormCreator createMainForm)
{
    setApplicationIdentity();
    AnswerHelpAndVersion(argc, argv);
    KeepFreedMemoryForReuse();
    TApplication application(argc, argv);
    try {
        LoadTranslations();
        Application->Initialize();
        Application->setMainFormOnTaskBar(true);
        TStyleManager::TrySetStyle(QStringLiteral("Luna"), true);
        createMainForm(application);
        Application->Run();
    } catch (...) {
        return LastChanceHandler(std::current_exception());
    }
    return 0;
}
