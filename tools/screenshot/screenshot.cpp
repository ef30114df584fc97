// Renders the main window, started as the program starts it, into a PNG:
//   QT_QPA_PLATFORM=offscreen morvik_screenshot docs/screenshot.png
// Pass --scale 2 for a 200% picture (set before the application object exists).

#include "Unit1.h"
#include "startup.h"
#include "tapplication.h"

#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

QString output;
bool saved = false;

// The program's own main form, rendered and closed once the loop has shown it.
void createAndGrabForm1(TApplication &application)
{
    CreateForm1(application);
    QTimer::singleShot(0, Form1, [] {
        saved = Form1->grab().save(output);
        Form1->close();
    });
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png [--scale FACTOR]\n", argv[0]);
        return 2;
    }
    if (argc >= 4 && std::strcmp(argv[2], "--scale") == 0)
        qputenv("QT_SCALE_FACTOR", argv[3]);
    output = QString::fromLocal8Bit(argv[1]);

    const int exitCode = RunMorvik(argc, argv, createAndGrabForm1);
    return exitCode == 0 && !saved ? 1 : exitCode;
}
