#include "startup.h"

#include "Unit1.h"
#include "commandline.h"
#include "memorypolicy.h"
#include "morvikversion.h"
#include "tapplication.h"
#include "tstylemanager.h"
#include "translations.h"

#include <QGuiApplication>

#include <exception>

namespace {

// What desktops and the window manager know the program by.
void setApplicationIdentity()
{
    QCoreApplication::setApplicationName(QLatin1String(morvik::applicationName));
    QCoreApplication::setApplicationVersion(QLatin1String(morvik::version));
    QCoreApplication::setOrganizationDomain(QStringLiteral("morvik.org"));
    QGuiApplication::setDesktopFileName(QLatin1String(morvik::applicationId));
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
