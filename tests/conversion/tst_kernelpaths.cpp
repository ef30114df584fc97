/*
 * Runs four checks on each kernel path and direction and judges them by the plain per-unit
 * function held in a Direction. main walks the list from allPaths, skips what the CPU lacks, and
 * hands each remaining Path and Direction to the checks, which share nothing but constant tables.
 * The path's functions are reached through member pointers, so one body serves both directions.
 * The two functions of a direction must agree: find returns the index of the first unit that map
 * would alter, or the length if there is none.
 */
#include "check.h"
#include "widthkernel.h"
#include "widthmapping.h"

#include <cstddef>
#include <random>
#include <string>
#include <vector>

// Every kernel path the CPU has, and the dispatching functions, against the
// one-unit mapping: each of the 65536 units, every start and length around the
// vector widths (with guards that must stay untouched), and random texts.

namespace {

using Path = morvik::KernelPath;
using FindFn = morvik::FindChange;
using MapFn = morvik::MapRange;

// Fills the supported slot of the entry that allPaths builds, so main never skips the dispatching
// functions.
bool always() noexcept
{
    return true;
}

// The kernel's own table of paths, and the functions that choose among them.
std::vector<Path> allPaths()
{
    // The initialisers run name, supported, both finds, both maps, with full width before half
    // width. Swapping two of the same type would still compile.
    std::vector<Path> paths = {{"chosen at run time", always, morvik::findFirstFullWidthChange,
                                morvik::findFirstHalfWidthChange, morvik::toFullWidth, morvik::toHalfWidth}};
    paths.insert(paths.end(), morvik::kernelPaths().begin(), morvik::kernelPaths().end());
    return paths;
}

// Ties a reference function to the two Path members that must reproduce it.
struct Direction {
    const char *name;
    char16_t (*reference)(char16_t) noexcept;
    FindFn Path::*find;
    MapFn Path::*map;
};

const Direction directions[] = {
    {"to full width", morvik::fullWidthOf, &Path::findFull, &Path::toFull},
    {"to half width", morvik::halfWidthOf, &Path::findHalf, &Path::toHalf},
};

// Holds units on and just beside the edges of the mapped ranges, such as 0x20 and 0x21, 0x7E and
// 0x7F, 0xFF00 and 0xFF01, where an off-by-one comparison shows.
const char16_t interestingUnits[] = {
    0x00, 0x09, 0x0A, 0x0D, 0x1F, 0x20, 0x21, 0x2E, 0x41, 0x7E, 0x7F, 0x80,
    0x3000, 0x3001, 0x3002, 0x3003, 0x4E2D, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xFEE0, 0xFEFF,
    0xFF00, 0xFF01, 0xFF0E, 0xFF21, 0xFF5E, 0xFF5F, 0xFF60, 0xFFFE, 0xFFFF,
};

std::string where(const Path &path, const Direction &direction, const std::string &what)
{
    return std::string(path.name) + ", " + direction.name + ": " + what;
}

void everyUnit(const Path &path, const Direction &direction)
{
    std::vector<char16_t> units(0x10000);
    // The counter must be wider than char16_t, which would wrap from 0xFFFF to 0 and never reach
    // 0x10000.
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = char16_t(i);
    std::vector<char16_t> out(units.size());
    (path.*direction.map)(units.data(), out.data(), units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (!MORVIK_CHECK(out[i] == direction.reference(char16_t(i)),
                          where(path, direction, "unit " + morvik::test::hex(std::u16string(1, char16_t(i))))))
            break;
    }
    // The same buffer as input and output.
    (path.*direction.map)(units.data(), units.data(), units.size());
    // out now stands in for the reference, so a path that reads a unit after overwriting it
    // differs here.
    MORVIK_CHECK(units == out, where(path, direction, "in place"));
}

// Each start and length up to a few of the widest vectors, with guards on both sides.
void everyStartAndLength(const Path &path, const Direction &direction)
{
    // The furthest read ends at 69 + 200 = 269, inside the 270 units of text.
    constexpr std::size_t guard = 80, maxStart = 70, maxLength = 200;
    constexpr char16_t guardUnit = u'!'; // one that both directions could change
    std::vector<char16_t> text(maxStart + maxLength);
    // The table has 32 entries and 7 shares no factor with 32, so each entry comes up once in
    // every 32 units, in the order 0, 7, 14, 21, 28, 3.
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = interestingUnits[(i * 7) % std::size(interestingUnits)];
    for (std::size_t start = 0; start < maxStart; ++start) {
        for (std::size_t length = 0; length <= maxLength; ++length) {
            std::vector<char16_t> out(guard + length + guard, guardUnit);
            (path.*direction.map)(text.data() + start, out.data() + guard, length);
            bool ok = true;
            for (std::size_t i = 0; i < out.size() && ok; ++i) {
                // out[80] matches text[start]. With length 5, indices 80 to 84 hold mapped units;
                // with length 0 the whole buffer must stay guard.
                const bool inside = i >= guard && i < guard + length;
                const char16_t expected = inside ? direction.reference(text[start + i - guard]) : guardUnit;
                ok = MORVIK_CHECK(out[i] == expected, where(path, direction,
                    "start " + std::to_string(start) + ", length " + std::to_string(length) + ", index "
                        + std::to_string(i) + (inside ? "" : " (outside the range)")));
            }
            if (!ok)
                return;
        }
    }
}

// One changing unit at every position of texts that otherwise do not change.
void firstChangeAtEveryPosition(const Path &path, const Direction &direction)
{
    const char16_t kept[] = {0x0A, 0x4E2D, 0xFF00, 0xFF5F, 0x3001, 0xD800, 0x7F};
    // Picks a unit this direction alters: u'A' to full width, 0xFF21 to half width.
    const char16_t changed = direction.reference(u'A') != u'A' ? u'A' : 0xFF21;
    for (std::size_t length = 0; length <= 160; ++length) {
        std::vector<char16_t> text(length);
        for (std::size_t i = 0; i < length; ++i)
            text[i] = kept[i % std::size(kept)];
        MORVIK_CHECK((path.*direction.find)(text.data(), length) == length,
                     where(path, direction, "nothing changes, length " + std::to_string(length)));
        // With length 10, position 4 puts the later change at 7, while positions 7 to 9 leave a
        // lone change near the end.
        for (std::size_t position = 0; position < length; ++position) {
            std::vector<char16_t> one = text;
            one[position] = changed;
            // A second change later must not hide the first.
            if (position + 3 < length)
                one[position + 3] = changed;
            if (!MORVIK_CHECK((path.*direction.find)(one.data(), length) == position,
                              where(path, direction, "length " + std::to_string(length) + ", change at "
                                                         + std::to_string(position))))
                return;
        }
    }
}

// A uniform draw over 65536 values would seldom hit a unit that changes, so three of the four
// cases favour the ranges that matter. Case 2 spans 0xFF00 to 0xFF60, just past both ends of the
// full-width forms.
char16_t randomUnit(std::mt19937 &rng)
{
    switch (rng() % 4) {
    case 0:
        return interestingUnits[rng() % std::size(interestingUnits)];
    case 1:
        return char16_t(rng() % 0x80);
    case 2:
        return char16_t(0xFF00 + rng() % 0x61);
    default:
        return char16_t(rng() % 0x10000);
    }
}

// The generator restarts from seed on each call, so every path and direction meets the same texts
// and a reported round can be repeated.
void randomTexts(const Path &path, const Direction &direction, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    for (int round = 0; round < 3000; ++round) {
        const std::size_t length = rng() % 300;
        // Long runs of one unit make whole vectors that all change or none change.
        const char16_t runUnit = randomUnit(rng);
        // In such a round about seven units in eight repeat runUnit, and the rest break the run at
        // random places.
        const bool runs = rng() % 2 == 0;
        std::vector<char16_t> text(length);
        for (auto &unit : text)
            unit = runs && rng() % 8 != 0 ? runUnit : randomUnit(rng);

        std::vector<char16_t> expected(length);
        // length doubles as the mark for no change yet, since a found index is smaller.
        std::size_t firstChange = length;
        for (std::size_t i = 0; i < length; ++i) {
            expected[i] = direction.reference(text[i]);
            if (expected[i] != text[i] && firstChange == length)
                firstChange = i;
        }
        std::vector<char16_t> out(length);
        (path.*direction.map)(text.data(), out.data(), length);
        const std::string context = where(path, direction, "seed " + std::to_string(seed) + ", round "
                                                               + std::to_string(round) + ", input "
                                                               + morvik::test::hex(text));
        if (!MORVIK_CHECK(out == expected, context) || !MORVIK_CHECK((path.*direction.find)(text.data(), length) == firstChange, context))
            return;
    }
}

} // namespace

int main()
{
    constexpr std::uint32_t seed = 20261216;
    for (const Path &path : allPaths()) {
        // Has to come before the checks, because a path may execute instructions that this CPU
        // does not have.
        if (!path.supported()) {
            std::printf("skipped: the %s path (this CPU lacks it)\n", path.name);
            continue;
        }
        for (const Direction &direction : directions) {
            everyUnit(path, direction);
            everyStartAndLength(path, direction);
            firstChangeAtEveryPosition(path, direction);
            randomTexts(path, direction, seed);
        }
    }
    return morvik::test::finish("tst_kernelpaths");
}
