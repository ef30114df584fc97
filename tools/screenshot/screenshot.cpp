// Renders the main window, started as the program starts it, into a PNG:
//   QT_QPA_PLATFORM=offscreen morvik_screenshot docs/screenshot.png
// Pass --scale 2 for a 200% picture (set before the application object exists).

#include "Unit1.h"
#include "tapplication.h"
#include "tstylemanager.h"

#include <QCoreApplication>
#include <QPixmap>

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png [--scale FACTOR]\n", argv[0]);
        return 2;
    }
    if (argc >= 4 && std::strcmp(argv[2], "--scale") == 0)
        qputenv("QT_SCALE_FACTOR", argv[3]);

    TApplication application(argc, argv);
    TStyleManager::TrySetStyle(QStringLiteral("Luna"), true);
    Application->CreateForm(Form1);
    Form1->show();
    QCoreApplication::processEvents();
    return Form1->grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
