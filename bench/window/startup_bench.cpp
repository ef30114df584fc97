// Start-up to first paint, and idle memory, of window programs, measured from outside so
// that the programs run unchanged. Run it on an X display of its own (run.sh uses Xvfb,
// which has no window manager and a black root window):
//
//     startup_bench [--runs N] NAME=PROGRAM...
//
// Start-up is the time from just before the process is started (QProcess::start) to the
// first moment the screen shows something else than the bare root window at its centre,
// where each program centres its window. The screen is sampled every half millisecond,
// 16 x 16 pixels through the X server; a Qt window has no background of its own, so
// these pixels change only when the program's first paint reaches the screen.
// Memory: VmRSS, and Pss from /proc/PID/smaps_rollup, after the window has been shown
// and left idle for one second. Then the program is terminated.
// The programs run one after the other, interleaved run by run, after one untimed run
// each that warms the file cache and fontconfig's.

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int sampleSize = 16;
constexpr double giveUpSeconds = 20;

struct Program {
    QString name;
    QString path;
    std::vector<double> startup; // seconds
    std::vector<double> rss;     // KiB
    std::vector<double> pss;     // KiB
};

struct Memory {
    double rss = 0;
    double pss = 0;
};

// A field of /proc/PID/status or smaps_rollup, in KiB ("VmRSS:   12345 kB").
double procField(const std::string &file, const char *field)
{
    std::ifstream in(file);
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(in, line)) {
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
            return std::atof(line.c_str() + length + 1);
    }
    return -1;
}

Memory memoryOf(qint64 pid)
{
    const std::string proc = "/proc/" + std::to_string(pid);
    return {procField(proc + "/status", "VmRSS"), procField(proc + "/smaps_rollup", "Pss")};
}

QImage centreOfScreen(QScreen *screen)
{
    const QRect all = screen->geometry();
    const QPoint at = all.center() - QPoint(sampleSize / 2, sampleSize / 2);
    return screen->grabWindow(0, at.x(), at.y(), sampleSize, sampleSize).toImage();
}

// One run: start-up in seconds and idle memory; false if the program never painted.
bool runOnce(const Program &program, QScreen *screen, double &startup, Memory &memory)
{
    const QImage before = centreOfScreen(screen);
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    const auto start = Clock::now();
    process.start(program.path, QStringList());
    bool painted = false;
    for (;;) {
        startup = std::chrono::duration<double>(Clock::now() - start).count();
        if (centreOfScreen(screen) != before) {
            painted = true;
            break;
        }
        if (startup > giveUpSeconds || process.state() == QProcess::NotRunning)
            break;
        QThread::usleep(500);
    }
    if (painted) {
        QThread::sleep(1);
        memory = memoryOf(process.processId());
    }
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    // The root window shows again before the next program starts.
    QThread::msleep(100);
    return painted;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double lowest(const std::vector<double> &values)
{
    return *std::min_element(values.begin(), values.end());
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (QGuiApplication::platformName() != u"xcb") {
        std::fprintf(stderr, "startup_bench needs an X display (it runs on %s)\n",
                     qPrintable(QGuiApplication::platformName()));
        return 2;
    }

    int runs = 9;
    std::vector<Program> programs;
    const QStringList args = QCoreApplication::arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == u"--runs" && i + 1 < args.size()) {
            runs = args[++i].toInt();
        } else if (const qsizetype eq = args[i].indexOf(u'='); eq > 0) {
            programs.push_back({args[i].left(eq), args[i].mid(eq + 1), {}, {}, {}});
        } else {
            std::fprintf(stderr, "usage: startup_bench [--runs N] NAME=PROGRAM...\n");
            return 2;
        }
    }
    if (programs.empty() || runs < 1) {
        std::fprintf(stderr, "usage: startup_bench [--runs N] NAME=PROGRAM...\n");
        return 2;
    }

    QScreen *screen = QGuiApplication::primaryScreen();
    // The programs must not inherit a platform meant for this launcher's caller.
    qunsetenv("QT_QPA_PLATFORM");
    for (int r = -1; r < runs; ++r) { // run -1 is the untimed warm-up
        for (Program &program : programs) {
            double startup = 0;
            Memory memory;
            if (!runOnce(program, screen, startup, memory)) {
                std::fprintf(stderr, "%s (%s) showed nothing within %.0f s\n",
                             qPrintable(program.name), qPrintable(program.path), giveUpSeconds);
                return 1;
            }
            if (r >= 0) {
                program.startup.push_back(startup);
                program.rss.push_back(memory.rss);
                program.pss.push_back(memory.pss);
            }
        }
    }

    std::printf("Start-up to first paint on %s (%dx%d), idle memory after 1 s; %d runs each, "
                "interleaved\n", qPrintable(QGuiApplication::platformName()),
                screen->geometry().width(), screen->geometry().height(), runs);
    std::printf("  %-8s %14s %10s %12s %12s\n", "program", "start-up ms", "best ms", "VmRSS MiB",
                "Pss MiB");
    for (const Program &p : programs) {
        std::printf("  %-8s %14.1f %10.1f %12.1f %12.1f\n", qPrintable(p.name),
                    median(p.startup) * 1e3, lowest(p.startup) * 1e3, median(p.rss) / 1024,
                    median(p.pss) / 1024);
    }
    if (programs.size() >= 2) {
        const Program &a = programs[0];
        for (std::size_t i = 1; i < programs.size(); ++i) {
            const Program &b = programs[i];
            const double startupRatio = median(a.startup) / median(b.startup);
            const double rssRatio = median(a.rss) / median(b.rss);
            const double pssRatio = median(a.pss) / median(b.pss);
            auto verdict = [](double ratio) { return ratio <= 1.5 ? "met" : "MISSED"; };
            std::printf("  %s / %s: start-up %.2fx (%s), VmRSS %.2fx (%s), Pss %.2fx (%s); "
                        "target <= 1.5x\n",
                        qPrintable(a.name), qPrintable(b.name), startupRatio,
                        verdict(startupRatio), rssRatio, verdict(rssRatio), pssRatio,
                        verdict(pssRatio));
        }
    }
    return 0;
}
