// Throughput of ToFullWidth and ToHalfWidth beside the least that any routine must do:
// a fresh deep copy (one allocation, one read, one write), memcpy into a reused buffer,
// and a read-only scan. Everything runs side by side in one process, interleaved
// repetition by repetition, so that a drifting clock or a noisy neighbour hits every
// row alike. Throughput is input bytes per second.

#include "benchrandom.h"
#include "widthconversion.h"
#include "widthkernel.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The scan's 256-bit helpers are inlined into an AVX2 function; the ABI warning about
// passing such vectors without AVX does not apply.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace {

constexpr std::size_t largeBytes = 100'000'000;
constexpr std::size_t smallBytes = 64 * 1024;
constexpr int repetitions = 15;
// A repetition of the small texts loops until it lasts about this long.
constexpr double smallRepetitionSeconds = 0.01;

// Tells the compiler that the memory behind p is read, so stores into it stay.
inline void keep(const void *p)
{
    asm volatile("" : : "r"(p) : "memory");
}

// Tells the compiler that a value is used, so the work computing it stays.
inline void use(std::uint64_t value)
{
    asm volatile("" : : "r"(value));
}

// ---------------------------------------------------------------------------------------
// Input texts, the same on every run and machine (a fixed seed).

enum class Run { Cjk, Ascii, FullWidth };

char16_t unitOf(Run run, BenchRandom &random)
{
    switch (run) {
    case Run::Cjk:
        // Ideographs mostly, some kana.
        return random.below(4) == 0 ? char16_t(0x3041 + random.below(0x56))
                                    : char16_t(0x4E00 + random.below(0x5200));
    case Run::Ascii:
        switch (random.below(8)) {
        case 0: return u' ';
        case 1: return u'.';
        default: return char16_t(0x21 + random.below(0x5E));
        }
    case Run::FullWidth:
        switch (random.below(16)) {
        case 0: return char16_t(0x3000);
        case 1: return char16_t(0x3002);
        default: return char16_t(0xFF01 + random.below(0x5E));
        }
    }
    return u'?';
}

// Lines of varied length (a few very long ones) ending in CR LF, made of runs of 1..24
// units of the given kinds, cut to exactly `units` units.
QString makeText(std::size_t units, const std::vector<Run> &kinds, std::uint64_t seed)
{
    BenchRandom random(seed);
    QString text(qsizetype(units), Qt::Uninitialized);
    auto *out = reinterpret_cast<char16_t *>(text.data());
    std::size_t i = 0;
    while (i < units) {
        std::size_t line = random.below(50) == 0 ? 1000 + random.below(20000) : random.below(120);
        while (line > 0 && i < units) {
            const Run run = kinds[random.below(std::uint32_t(kinds.size()))];
            for (std::size_t k = 1 + random.below(24); k > 0 && line > 0 && i < units; --k, --line)
                out[i++] = unitOf(run, random);
        }
        if (i < units)
            out[i++] = u'\r';
        if (i < units)
            out[i++] = u'\n';
    }
    return text;
}

// ---------------------------------------------------------------------------------------
// The read-only scan: an OR of every unit, as wide as the kernel reads (AVX2 when the CPU
// has it, else SSE2), with four independent accumulators.

template <class V>
inline __attribute__((always_inline)) V load(const char16_t *p)
{
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class V>
inline __attribute__((always_inline)) std::uint16_t orOfUnits(const char16_t *p, std::size_t n)
{
    constexpr std::size_t lanes = sizeof(V) / sizeof(char16_t);
    V a{}, b{}, c{}, d{};
    std::size_t i = 0;
    for (; i + 4 * lanes <= n; i += 4 * lanes) {
        a |= load<V>(p + i);
        b |= load<V>(p + i + lanes);
        c |= load<V>(p + i + 2 * lanes);
        d |= load<V>(p + i + 3 * lanes);
    }
    const V all = a | b | c | d;
    std::uint16_t result = 0;
    for (std::size_t k = 0; k < lanes; ++k)
        result |= all[k];
    for (; i < n; ++i)
        result |= p[i];
    return result;
}

using Vec128 = std::uint16_t __attribute__((vector_size(16)));
using Vec256 = std::uint16_t __attribute__((vector_size(32)));

std::uint16_t orOfUnitsSse2(const char16_t *p, std::size_t n)
{
    return orOfUnits<Vec128>(p, n);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) std::uint16_t orOfUnitsAvx2(const char16_t *p, std::size_t n)
{
    return orOfUnits<Vec256>(p, n);
}

bool hasAvx2()
{
    return __builtin_cpu_supports("avx2");
}
#else
std::uint16_t orOfUnitsAvx2(const char16_t *p, std::size_t n)
{
    return orOfUnitsSse2(p, n);
}

bool hasAvx2()
{
    return false;
}
#endif

const char16_t *units(const QString &s)
{
    return reinterpret_cast<const char16_t *>(s.constData());
}

std::uint16_t orOfUnits(const QString &s)
{
    static const bool avx2 = hasAvx2();
    const auto n = static_cast<std::size_t>(s.size());
    return avx2 ? orOfUnitsAvx2(units(s), n) : orOfUnitsSse2(units(s), n);
}

// ---------------------------------------------------------------------------------------
// Timing

using Clock = std::chrono::steady_clock;

struct Row {
    Row(const char *name, std::function<void()> once) : name(name), once(std::move(once)) { }

    const char *name;
    std::function<void()> once;
    const QString *input = nullptr;  // set with the row's group
    std::string note;                // e.g. whether the result shares the input
    std::size_t iterations = 1;
    std::vector<double> seconds;     // per iteration, one entry per repetition

    double quantile(double q) const
    {
        std::vector<double> s = seconds;
        std::sort(s.begin(), s.end());
        const double at = q * double(s.size() - 1);
        const auto i = std::size_t(at);
        return i + 1 < s.size() ? s[i] + (at - double(i)) * (s[i + 1] - s[i]) : s[i];
    }
    double median() const { return quantile(0.5); }
    double best() const { return *std::min_element(seconds.begin(), seconds.end()); }
};

// The rows that work on one input text.
struct Group {
    const char *title;
    const QString *input;
    std::vector<Row> rows;
};

double timeIterations(const Row &row, std::size_t iterations)
{
    const auto start = Clock::now();
    for (std::size_t i = 0; i < iterations; ++i)
        row.once();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One untimed warm-up per row (it also sizes the loops of short rows), then the
// repetitions, each visiting every row in turn. Each timed row starts right after an
// untimed read of its input: otherwise the first row to read a 100 MB text after other
// rows pays alone for page-table walks whose entries those rows pushed out of cache.
void measure(std::vector<Group> &groups, bool loop)
{
    for (Group &group : groups) {
        for (Row &row : group.rows) {
            row.input = group.input;
            row.once();
            if (loop) {
                const double one = std::max(timeIterations(row, 16) / 16, 1e-9);
                row.iterations = std::max<std::size_t>(1, std::size_t(smallRepetitionSeconds / one));
            }
        }
    }
    for (int r = 0; r < repetitions; ++r) {
        for (Group &group : groups) {
            for (Row &row : group.rows) {
                use(orOfUnits(*row.input));
                row.seconds.push_back(timeIterations(row, row.iterations) / double(row.iterations));
            }
        }
    }
}

double gbPerSecond(std::size_t bytes, double seconds)
{
    return double(bytes) / seconds / 1e9;
}

void printGroups(const std::vector<Group> &groups, std::size_t bytes)
{
    std::printf("  %-44s %10s %8s %8s %7s\n", "", "median", "GB/s", "GB/s", "spread");
    std::printf("  %-44s %10s %8s %8s %7s\n", "", "time", "median", "best", "(IQR)");
    for (const Group &group : groups) {
        std::printf("  %s\n", group.title);
        for (const Row &row : group.rows) {
            const double med = row.median();
            const bool micro = med < 1e-3;
            std::printf("    %-42s %7.2f %s %8.2f %8.2f %6.1f%%  %s\n", row.name,
                        micro ? med * 1e6 : med * 1e3, micro ? "us" : "ms", gbPerSecond(bytes, med),
                        gbPerSecond(bytes, row.best()),
                        100 * (row.quantile(0.75) - row.quantile(0.25)) / med, row.note.c_str());
        }
    }
}

// ---------------------------------------------------------------------------------------
// One size: the mixed text and the two texts that nothing changes, all of `bytes` bytes.

const Row &find(const std::vector<Group> &groups, std::size_t group, const char *name)
{
    for (const Row &row : groups[group].rows) {
        if (std::strcmp(row.name, name) == 0)
            return row;
    }
    std::fprintf(stderr, "no row %s\n", name);
    std::abort();
}

// Whether a routine hands back the input's own storage: the mixed text must not, the
// unchanged ones must (no allocation).
bool sharesInput(void (*routine)(QString, QString &), const QString &input)
{
    QString out;
    routine(input, out);
    return out.constData() == input.constData();
}

void runSize(const char *title, std::size_t bytes, bool small, double targetDeepCopy)
{
    const std::size_t n = bytes / sizeof(char16_t);
    const QString mixed = makeText(n, {Run::Cjk, Run::Ascii, Run::FullWidth}, 1);
    // CR LF stays in both directions, so every text keeps its line breaks.
    const QString keptByFull = makeText(n, {Run::Cjk, Run::FullWidth}, 2);
    const QString keptByHalf = makeText(n, {Run::Ascii}, 3);

    // The reused destination starts half a page away from the input's offset within a
    // page, so that its stores never falsely alias the loads ahead of them (4K aliasing),
    // which would make the reused buffer slower than a fresh one.
    std::vector<char16_t> storage(n + 4096);
    const auto inputOffset = reinterpret_cast<std::uintptr_t>(mixed.constData()) % 4096;
    const auto start = reinterpret_cast<std::uintptr_t>(storage.data());
    char16_t *const scratch = storage.data()
        + ((start / 4096 + 1) * 4096 + (inputOffset + 2048) % 4096 - start) / sizeof(char16_t);
    // Each routine row has its own result variable, replaced on every call as a caller's
    // is, so that no row pays for freeing another row's result.
    std::deque<QString> results;
    auto own = [&]() -> QString & { return results.emplace_back(); };
    auto intoScratch = [&](void (*kernel)(const char16_t *, char16_t *, std::size_t) noexcept) {
        return [&, kernel] {
            kernel(units(mixed), scratch, n);
            keep(scratch);
        };
    };
    auto firstChange = [&](std::size_t (*find)(const char16_t *, std::size_t) noexcept,
                           const QString &s) {
        return [&, find] { use(find(units(s), n)); };
    };

    enum { Mixed, KeptByFull, KeptByHalf };
    std::vector<Group> groups = {
        {"mixed text: CJK, ASCII, full-width forms, CR LF lines of varied length", &mixed, {
            {"ToFullWidth", [&, &r = own()] { ToFullWidth(mixed, r); }},
            {"ToHalfWidth", [&, &r = own()] { ToHalfWidth(mixed, r); }},
            {"deep copy QString(s.constData(), s.size())",
             [&, &r = own()] { r = QString(mixed.constData(), mixed.size()); }},
            {"memcpy into a reused buffer",
             [&] {
                 std::memcpy(scratch, mixed.constData(), bytes);
                 keep(scratch);
             }},
            {"read-only scan (OR of all units)", [&] { use(orOfUnits(mixed)); }},
            {"kernel toFullWidth, reused buffer", intoScratch(morvik::toFullWidth)},
            {"kernel toHalfWidth, reused buffer", intoScratch(morvik::toHalfWidth)},
        }},
        {"nothing to change for ToFullWidth: CJK, full-width forms, CR LF", &keptByFull, {
            {"ToFullWidth", [&, &r = own()] { ToFullWidth(keptByFull, r); }},
            {"kernel findFirstFullWidthChange", firstChange(morvik::findFirstFullWidthChange, keptByFull)},
            {"read-only scan (OR of all units)", [&] { use(orOfUnits(keptByFull)); }},
        }},
        {"nothing to change for ToHalfWidth: ASCII, CR LF", &keptByHalf, {
            {"ToHalfWidth", [&, &r = own()] { ToHalfWidth(keptByHalf, r); }},
            {"kernel findFirstHalfWidthChange", firstChange(morvik::findFirstHalfWidthChange, keptByHalf)},
            {"read-only scan (OR of all units)", [&] { use(orOfUnits(keptByHalf)); }},
        }},
    };
    // Each path the CPU has, beside the one chosen.
    std::deque<std::string> pathNames;
    for (const morvik::KernelPath &path : morvik::kernelPaths()) {
        if (!path.supported())
            continue;
        const std::pair<const char *, morvik::MapRange> directions[] = {{"toFullWidth", path.toFull},
                                                                        {"toHalfWidth", path.toHalf}};
        for (const auto &[direction, map] : directions) {
            const std::string &name = pathNames.emplace_back(std::string(path.name) + " " + direction + ", reused buffer");
            groups[Mixed].rows.push_back({name.c_str(), intoScratch(map)});
        }
    }
    measure(groups, small);

    const bool fullCopied = !sharesInput(ToFullWidth, mixed);
    const bool halfCopied = !sharesInput(ToHalfWidth, mixed);
    const bool fullShared = sharesInput(ToFullWidth, keptByFull);
    const bool halfShared = sharesInput(ToHalfWidth, keptByHalf);
    groups[Mixed].rows[0].note = fullCopied ? "fresh result" : "SHARES THE INPUT";
    groups[Mixed].rows[1].note = halfCopied ? "fresh result" : "SHARES THE INPUT";
    groups[KeptByFull].rows[0].note = fullShared ? "shares the input" : "ALLOCATED";
    groups[KeptByHalf].rows[0].note = halfShared ? "shares the input" : "ALLOCATED";
    const bool storageOk = fullCopied && halfCopied && fullShared && halfShared;

    std::printf("\n%s: %zu bytes (%zu UTF-16 units) per text, %d repetitions", title, bytes, n,
                repetitions);
    if (small)
        std::printf(" of about %.0f ms each", smallRepetitionSeconds * 1e3);
    std::printf("\n\n");
    printGroups(groups, bytes);

    struct Ratio {
        const char *name;
        std::size_t group;
        const char *routine;
        const char *baseline;
        double target;  // 0: no target, shown for reference
    };
    const char *deepCopy = "deep copy QString(s.constData(), s.size())";
    const char *copy = "memcpy into a reused buffer";
    const char *scan = "read-only scan (OR of all units)";
    const std::vector<Ratio> ratios = {
        {"ToFullWidth / deep copy", Mixed, "ToFullWidth", deepCopy, targetDeepCopy},
        {"ToHalfWidth / deep copy", Mixed, "ToHalfWidth", deepCopy, targetDeepCopy},
        {"unchanged ToFullWidth / read-only scan", KeptByFull, "ToFullWidth", scan, 0.8},
        {"unchanged ToHalfWidth / read-only scan", KeptByHalf, "ToHalfWidth", scan, 0.8},
        {"ToFullWidth / memcpy", Mixed, "ToFullWidth", copy, 0},
        {"ToHalfWidth / memcpy", Mixed, "ToHalfWidth", copy, 0},
        {"deep copy / memcpy", Mixed, deepCopy, copy, 0},
        {"kernel toFullWidth / memcpy", Mixed, "kernel toFullWidth, reused buffer", copy, 0},
        {"kernel toHalfWidth / memcpy", Mixed, "kernel toHalfWidth, reused buffer", copy, 0},
    };
    std::printf("\n  throughput ratios (higher is faster)         median     best\n");
    for (const Ratio &r : ratios) {
        const Row &routine = find(groups, r.group, r.routine);
        const Row &baseline = find(groups, r.group, r.baseline);
        const double median = baseline.median() / routine.median();
        const double best = baseline.best() / routine.best();
        std::printf("    %-42s %6.2f   %6.2f", r.name, median, best);
        if (r.target > 0)
            std::printf("   target >= %.1f  %s", r.target, median >= r.target ? "met" : "MISSED");
        std::printf("\n");
    }
    if (!storageOk)
        std::printf("  STORAGE CHECK FAILED: see the notes beside ToFullWidth and ToHalfWidth\n");
}

} // namespace

int main()
{
    std::printf("Morvik width conversion benchmark, kernel path: %s (chosen at run time)\n",
                morvik::chosenKernelPath().name);
    std::printf("GB/s = input bytes / time; spread = interquartile range / median.\n");
    runSize("64 KiB, hot in cache", smallBytes, true, 0.5);
    runSize("100 MB", largeBytes, false, 0.9);
    return 0;
}
