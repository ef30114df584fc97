// The program's start-up with its own main window, for the language tests. It reports
// on stdout what a user would read: every message box (closed by pressing its first
// button) and the input box's context menu, then runs into an error in a handler and
// closes the window.
//   --throw-in-form     creating the main window fails instead
//   --grab DIRECTORY    also save window.png and menu.png there

#include "Unit1.h"
#include "messageboxes.h"
#include "startup.h"
#include "tapplication.h"
#include "tmemo.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

bool throwInForm = false;
QString grabDirectory;

void report(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

void reportMessageBoxes()
{
    for (const QString &box : closeMessageBoxes())
        report(QStringLiteral("box: ") + box);
}

// Each action's text without its shortcut, which follows a tab.
void reportContextMenu()
{
    auto *memo = Form1->findChild<TMemo *>(QStringLiteral("Memo1"));
    const std::unique_ptr<QMenu> menu(memo->createStandardContextMenu());
    QStringList texts;
    for (const QAction *action : menu->actions()) {
        if (!action->isSeparator())
            texts.append(action->text().section(u'\t', 0, 0));
    }
    report(QStringLiteral("menu: ") + texts.join(QStringLiteral(" | ")));

    if (!grabDirectory.isEmpty()) {
        const QDir directory(grabDirectory);
        Form1->grab().save(directory.filePath(QStringLiteral("window.png")));
        menu->popup(memo->mapToGlobal(QPoint(40, 40)));
        QCoreApplication::processEvents();
        menu->grab().save(directory.filePath(QStringLiteral("menu.png")));
    }
}

// Waits while a box is open, so that everything before has been reported.
void finish()
{
    if (QApplication::activeModalWidget()) {
        QTimer::singleShot(10, Form1, &finish);
        return;
    }
    Form1->close();
}

void createForm(TApplication &application)
{
    if (throwInForm)
        throw std::bad_alloc();
    CreateForm1(application);
    QTimer::singleShot(0, Form1, &reportContextMenu);
    QTimer::singleShot(0, Form1, [] { throw std::bad_alloc(); });
    QTimer::singleShot(0, Form1, &finish);
}

// Runs as soon as the application object exists, so the boxes of start-up are closed too.
void startBoxCloser()
{
    auto *boxCloser = new QTimer(QCoreApplication::instance());
    QObject::connect(boxCloser, &QTimer::timeout, &reportMessageBoxes);
    boxCloser->start(20);
}
Q_COREAPP_STARTUP_FUNCTION(startBoxCloser)

} // namespace

int main(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--throw-in-form") == 0)
            throwInForm = true;
        else if (std::strcmp(argv[i], "--grab") == 0 && i + 1 < argc)
            grabDirectory = QString::fromLocal8Bit(argv[++i]);
    }
    const int exitCode = RunMorvik(argc, argv, createForm);
    if (exitCode == 0)
        report(QStringLiteral("exit"));
    return exitCode;
}
