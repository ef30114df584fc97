// The conversion buttons on large texts, driven through the real window, beside what the
// memo alone needs to take and show the same result. Everything runs in one process,
// interleaved repetition by repetition, so that drift hits every row alike.
//
// "Showing" means the same thing on both sides: after the change, every posted event is
// handled until Memo2's viewport has received a paint event, then the queue is drained
// once more. That paint lays out the visible lines of the result and draws them into the
// window's backing store (Qt lays out the rest of a plain-text document only on demand).
//
// Last, memory given back when idle: the resident set after the largest text has been
// converted and 清空 pressed, sampled for five seconds against the idle window's.
// "bench_window idle 50" measures only that.

#include "benchrandom.h"
#include "Unit1.h"
#include "tmemo.h"
#include "widthconversion.h"

#include "memorypolicy.h"
#include "tapplication.h"

#include <QApplication>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTextDocument>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// ---------------------------------------------------------------------------------------
// Input texts, the same on every run (a fixed seed).

char16_t randomUnit(BenchRandom &random, int run)
{
    switch (run) {
    case 0: // ideographs mostly, some kana
        return random.below(4) == 0 ? char16_t(0x3041 + random.below(0x56))
                                    : char16_t(0x4E00 + random.below(0x5200));
    case 1: // ASCII
        switch (random.below(8)) {
        case 0: return u' ';
        case 1: return u'.';
        default: return char16_t(0x21 + random.below(0x5E));
        }
    default: // full-width forms
        switch (random.below(16)) {
        case 0: return char16_t(0x3000);
        case 1: return char16_t(0x3002);
        default: return char16_t(0xFF01 + random.below(0x5E));
        }
    }
}

// CR LF lines of varied length (0..119 units, one in 50 of 1000..20999) made of runs of
// CJK, ASCII and full-width forms, with three very long lines at a quarter, half and
// three quarters of the text: 1 MB each, or an eighth of a smaller text.
QString makeText(std::size_t bytes, std::uint64_t seed)
{
    const std::size_t units = bytes / sizeof(char16_t);
    const std::size_t longLine = std::min<std::size_t>(1'000'000, bytes / 8) / sizeof(char16_t);
    BenchRandom random(seed);
    QString text(qsizetype(units), Qt::Uninitialized);
    auto *out = reinterpret_cast<char16_t *>(text.data());
    std::size_t i = 0;
    int longLinesLeft = 3;
    while (i < units) {
        std::size_t line = random.below(50) == 0 ? 1000 + random.below(20000) : random.below(120);
        if (longLinesLeft > 0 && i >= units / 4 * std::size_t(4 - longLinesLeft)) {
            line = longLine;
            --longLinesLeft;
        }
        while (line > 0 && i < units) {
            const int run = int(random.below(3));
            for (std::size_t k = 1 + random.below(24); k > 0 && line > 0 && i < units; --k, --line)
                out[i++] = randomUnit(random, run);
        }
        if (i < units)
            out[i++] = u'\r';
        if (i < units)
            out[i++] = u'\n';
    }
    return text;
}

// ---------------------------------------------------------------------------------------
// Showing

// Counts the paint events that a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// Handles events until the counted widget has painted since `before`, then drains the
// queue once more. Waits for events rather than spinning if a paint is not posted yet.
void showNow(const PaintCounter &paints, int before)
{
    while (paints.count == before)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
}

// Lets everything pending settle between measurements, untimed.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(5);
    }
}

// ---------------------------------------------------------------------------------------
// Measurements

struct Samples {
    std::vector<double> seconds;
    double median() const
    {
        std::vector<double> s = seconds;
        std::sort(s.begin(), s.end());
        const std::size_t n = s.size();
        return n % 2 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
    }
};

struct Window {
    TForm1 form;
    TMemo *memo1 = nullptr;
    TMemo *memo2 = nullptr;
    QPushButton *button1 = nullptr;
    QPushButton *button2 = nullptr;
    QPushButton *button6 = nullptr;
    std::unique_ptr<PaintCounter> paints;

    Window()
    {
        memo1 = form.findChild<TMemo *>(QStringLiteral("Memo1"));
        memo2 = form.findChild<TMemo *>(QStringLiteral("Memo2"));
        button1 = form.findChild<QPushButton *>(QStringLiteral("Button1"));
        button2 = form.findChild<QPushButton *>(QStringLiteral("Button2"));
        button6 = form.findChild<QPushButton *>(QStringLiteral("Button6"));
        if (!memo1 || !memo2 || !button1 || !button2 || !button6) {
            std::fprintf(stderr, "the window lacks Memo1, Memo2, Button1, Button2 or Button6\n");
            std::exit(1);
        }
        paints = std::make_unique<PaintCounter>(memo2->viewport());
        form.show();
        if (!QTest::qWaitForWindowExposed(&form)) {
            std::fprintf(stderr, "the window was never exposed\n");
            std::exit(1);
        }
    }

    // Memo2 in a given state (empty, or holding a text) and painted, before a timed change.
    void prepareMemo2(const QString &text)
    {
        if (text.isEmpty())
            memo2->Clear();
        else
            memo2->setText(text);
        settle();
    }

    double click(QPushButton *button, const QString &before)
    {
        prepareMemo2(before);
        const int painted = paints->count;
        const auto start = Clock::now();
        QTest::mouseClick(button, Qt::LeftButton);
        showNow(*paints, painted);
        return secondsSince(start);
    }

    double memoAlone(const QString &result, const QString &before)
    {
        prepareMemo2(before);
        const int painted = paints->count;
        const auto start = Clock::now();
        memo2->setPlainText(result);
        showNow(*paints, painted);
        return secondsSince(start);
    }

    // A click whose result Memo2 already holds: nothing changes, so nothing is painted;
    // timed until the queue is drained.
    double repeatClick(QPushButton *button, const QString &result)
    {
        prepareMemo2(result);
        const auto start = Clock::now();
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
        return secondsSince(start);
    }
};

struct Direction {
    const char *name;
    QPushButton *button;
    void (*routine)(QString, QString &);
    QString result;
    // Into an empty Memo2, and over the other direction's result (same length).
    Samples click, alone, clickOver, aloneOver, repeat;
    // The click's steps one by one, without a click, for where its time goes.
    Samples read, convert, assign, show;
};

void measureSteps(Window &window, Direction &d)
{
    window.prepareMemo2(QString());
    const int painted = window.paints->count;
    auto start = Clock::now();
    QString text = window.memo1->Text();
    d.read.seconds.push_back(secondsSince(start));
    start = Clock::now();
    QString result;
    d.routine(std::move(text), result);
    d.convert.seconds.push_back(secondsSince(start));
    start = Clock::now();
    window.memo2->setText(result);
    d.assign.seconds.push_back(secondsSince(start));
    start = Clock::now();
    showNow(*window.paints, painted);
    d.show.seconds.push_back(secondsSince(start));
}

int repetitionsFor(std::size_t bytes)
{
    return bytes <= 10'000'000 ? 7 : 5;
}

// What fresh memory costs here: a new buffer of the text's size written once (every page
// faulted in), and the same buffer written again.
void printFreshMemoryCost(std::size_t bytes)
{
    Samples fresh, again;
    for (int r = 0; r < 3; ++r) {
        auto start = Clock::now();
        QString buffer(qsizetype(bytes / sizeof(char16_t)), u'a');
        fresh.seconds.push_back(secondsSince(start));
        start = Clock::now();
        buffer.fill(u'b');
        again.seconds.push_back(secondsSince(start));
    }
    std::printf("  fresh memory: a new QString of this size, filled %.1f ms; filled again %.1f ms\n",
                fresh.median() * 1e3, again.median() * 1e3);
}

double ms(const Samples &s)
{
    return s.median() * 1e3;
}

void runSize(Window &window, const char *title, std::size_t bytes,
             std::vector<std::string> &summary)
{
    const QString input = makeText(bytes, 1);
    window.memo1->setText(input);
    settle();
    if (window.memo1->Text() != input) {
        std::fprintf(stderr, "Memo1 does not give back its input\n");
        std::exit(1);
    }

    Direction directions[2] = {
        {"Button2 (to full-width)", window.button2, ToFullWidth, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}},
        {"Button1 (to half-width)", window.button1, ToHalfWidth, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}},
    };
    for (Direction &d : directions) {
        d.routine(input, d.result);
        // Untimed warm-up, which also checks that the click gives the expected result.
        window.click(d.button, QString());
        if (window.memo2->Text() != d.result) {
            std::fprintf(stderr, "%s: Memo2 does not hold the expected result\n", d.name);
            std::exit(1);
        }
        window.memoAlone(d.result, QString());
    }

    const int repetitions = repetitionsFor(bytes);
    for (int r = 0; r < repetitions; ++r) {
        for (int i = 0; i < 2; ++i) {
            Direction &d = directions[i];
            const QString &other = directions[1 - i].result;
            // Alternate which goes first, so that neither always follows the other.
            if (r % 2 == 0) {
                d.click.seconds.push_back(window.click(d.button, QString()));
                d.alone.seconds.push_back(window.memoAlone(d.result, QString()));
                d.clickOver.seconds.push_back(window.click(d.button, other));
                d.aloneOver.seconds.push_back(window.memoAlone(d.result, other));
            } else {
                d.aloneOver.seconds.push_back(window.memoAlone(d.result, other));
                d.clickOver.seconds.push_back(window.click(d.button, other));
                d.alone.seconds.push_back(window.memoAlone(d.result, QString()));
                d.click.seconds.push_back(window.click(d.button, QString()));
            }
            d.repeat.seconds.push_back(window.repeatClick(d.button, d.result));
            measureSteps(window, d);
        }
    }
    window.prepareMemo2(QString());

    std::printf("\n%s: %zu bytes of UTF-16 (%zu units, %d lines), %d repetitions, medians in ms\n",
                title, bytes, bytes / 2, window.memo1->document()->blockCount(), repetitions);
    std::printf("  %-24s %-14s %8s %8s %7s\n", "", "Memo2 before", "click", "alone", "ratio");
    printFreshMemoryCost(bytes);
    for (int i = 0; i < 2; ++i) {
        const Direction &d = directions[i];
        const struct {
            const char *before;
            const Samples &click, &alone;
        } rows[] = {{"empty", d.click, d.alone}, {"other result", d.clickOver, d.aloneOver}};
        for (const auto &row : rows) {
            const double ratio = row.click.median() / row.alone.median();
            const char *verdict = ratio <= 1.25 ? "met" : "MISSED";
            std::printf("  %-24s %-14s %8.1f %8.1f %6.2fx %s\n", d.name, row.before,
                        ms(row.click), ms(row.alone), ratio, verdict);
            char line[200];
            std::snprintf(line, sizeof line, "  %-6s %-24s %-14s %8.1f %8.1f %6.2fx %s", title,
                          d.name, row.before, ms(row.click), ms(row.alone), ratio, verdict);
            summary.emplace_back(line);
        }
        std::printf("  %-24s steps into an empty Memo2: Text() %.1f + routine %.1f + setText "
                    "%.1f + show %.1f\n", "", ms(d.read), ms(d.convert), ms(d.assign), ms(d.show));
        std::printf("  %-24s click again, Memo2 already holds the result: %.1f\n", "",
                    ms(d.repeat));
    }
}

// The process's resident set (VmRSS), in kB.
long residentKilobytes()
{
    std::FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, status)) {
        if (std::sscanf(line, "VmRSS: %ld", &kb) == 1)
            break;
    }
    std::fclose(status);
    return kb;
}

// Memory given back when idle: a text of the given size is converted with Button2, then
// 清空 (Button6) clears both boxes, and the resident set is sampled while the window idles,
// against the idle window's before any large text.
void measureIdleReturn(Window &window, std::size_t bytes, long idleKb)
{
    window.memo1->setText(makeText(bytes, 1));
    window.click(window.button2, QString());
    const long peakKb = residentKilobytes();
    QTest::mouseClick(window.button6, Qt::LeftButton);
    const auto cleared = Clock::now();
    double within = -1;
    long kb = residentKilobytes();
    std::printf("\nIdle after %.0f MB converted and cleared: idle window %.1f MB, after the click %.1f MB\n",
                double(bytes) / 1e6, idleKb / 1024.0, peakKb / 1024.0);
    for (int tenth = 1; tenth <= 50; ++tenth) {
        while (secondsSince(cleared) < tenth / 10.0)
            QTest::qWait(10);
        kb = residentKilobytes();
        if (within < 0 && kb <= idleKb * 3 / 2)
            within = secondsSince(cleared);
        if (tenth % 10 == 0)
            std::printf("  %d s after clearing: %.1f MB = %.2fx idle\n", tenth / 10, kb / 1024.0, double(kb) / idleKb);
    }
    if (within >= 0)
        std::printf("  within 1.5x idle after %.1f s: met (target: within 5 s)\n", within);
    else
        std::printf("  within 1.5x idle after 5 s: MISSED\n");
}

} // namespace

int main(int argc, char *argv[])
{
    // The window is driven without a display; a platform given by the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    KeepFreedMemoryForReuse(); // the program's own memory policy and application object
    TApplication app(argc, argv);

    // Arguments: the sizes to run, in MB (default 1 10 50), e.g. one size for a profile;
    // "idle" first measures only the memory given back after the largest.
    const bool idleOnly = argc > 1 && std::strcmp(argv[1], "idle") == 0;
    std::vector<double> sizes;
    for (int i = idleOnly ? 2 : 1; i < argc; ++i)
        sizes.push_back(std::atof(argv[i]));
    if (sizes.empty())
        sizes = {1, 10, 50};

    std::printf("Morvik window benchmark on the %s platform, style %s\n",
                qPrintable(QGuiApplication::platformName()),
                qPrintable(QApplication::style()->name()));
    std::printf("click: QTest::mouseClick on the button until Memo2 holds and shows the result;\n"
                "alone: Memo2->setPlainText(result), shown the same way, from the same state:\n"
                "Memo2 empty, or holding the other button's result (same length). Shown: every\n"
                "posted event handled until Memo2's viewport has painted the new text's visible\n"
                "lines. Memo1 holds the input throughout.\n");

    Window window;
    settle();
    QTest::qWait(500);
    const long idleKb = residentKilobytes();
    if (idleOnly) {
        measureIdleReturn(window, std::size_t(sizes.back() * 1e6), idleKb);
        return 0;
    }
    std::vector<std::string> summary;
    for (double mb : sizes) {
        const std::string title = QString::number(mb).toStdString() + " MB";
        runSize(window, title.c_str(), std::size_t(mb * 1e6), summary);
    }
    std::printf("\nclick / memo alone (median ms), target <= 1.25x\n");
    std::printf("  %-6s %-24s %-14s %8s %8s %7s\n", "size", "button", "Memo2 before", "click",
                "alone", "ratio");
    for (const std::string &line : summary)
        std::printf("%s\n", line.c_str());
    measureIdleReturn(window, std::size_t(sizes.back() * 1e6), idleKb);
    return 0;
}
