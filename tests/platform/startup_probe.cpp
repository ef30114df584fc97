// The program's start-up with a stand-in main form, for the start-up tests. It reports
// what a user would see on stdout and closes every message box itself.
//   --resources FILE        register a test resource set (a binary .rcc) first
//   --throw-in-form         the form's constructor throws
//   --throw-in-loop KIND    after showing, an event handler throws: runtime, abort, badalloc

#include "messageboxes.h"
#include "startup.h"
#include "tapplication.h"
#include "tstylemanager.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QResource>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <new>

namespace {

QString throwInLoop;
bool throwInForm = false;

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

class ProbeForm : public QWidget
{
public:
    ProbeForm()
    {
        if (throwInForm)
            throw std::runtime_error("the form could not be created");
        report(QStringLiteral("form created: style=%1; sheet=%2; window=%3")
                   .arg(TStyleManager::ActiveStyleName(),
                        qApp->styleSheet().isEmpty() ? QStringLiteral("no") : QStringLiteral("yes"),
                        QApplication::palette().color(QPalette::Window).name()));
        resize(200, 100);
    }

protected:
    void showEvent(QShowEvent *) override
    {
        report(QStringLiteral("shown"));
        if (!throwInLoop.isEmpty())
            QTimer::singleShot(0, this, [] { throwFromHandler(); });
        QTimer::singleShot(0, this, [this] { finish(); });
    }

private:
    static void throwFromHandler()
    {
        if (throwInLoop == u"abort")
            throw EAbort();
        if (throwInLoop == u"badalloc")
            throw std::bad_alloc();
        throw std::runtime_error("the command failed");
    }

    // Waits while a box is open, so the line proves the loop went on after it.
    void finish()
    {
        if (QApplication::activeModalWidget()) {
            QTimer::singleShot(10, this, [this] { finish(); });
            return;
        }
        report(QStringLiteral("loop continued"));
        close();
    }
};

ProbeForm *Form1 = nullptr;

void createProbeForm(TApplication &application)
{
    application.CreateForm(Form1);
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
        if (std::strcmp(argv[i], "--resources") == 0 && i + 1 < argc) {
            if (!QResource::registerResource(QString::fromLocal8Bit(argv[++i]))) {
                std::fprintf(stderr, "cannot register %s\n", argv[i]);
                return 2;
            }
        } else if (std::strcmp(argv[i], "--throw-in-form") == 0) {
            throwInForm = true;
        } else if (std::strcmp(argv[i], "--throw-in-loop") == 0 && i + 1 < argc) {
            throwInLoop = QString::fromLocal8Bit(argv[++i]);
        }
    }

    const int exitCode = RunMorvik(argc, argv, createProbeForm);
    if (exitCode == 0)
        report(QStringLiteral("exit"));
    return exitCode;
}
