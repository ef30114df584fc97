// The style file reader on any bytes: an error or a style, never a crash. Memory is
// bounded from outside: the CTest run sets -malloc_limit_mb and -rss_limit_mb, so an
// unpacking limit that does not hold shows up as a failure.
//
// The input is read twice: as a whole style file, and as the unpacked text packed by
// WriteStyleFile, which reaches the header parser with far more inputs than a fuzzer
// finds valid zlib streams for. Both readings of that text must agree.

#include "stylefile.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// A result is either an error or a style with the two keys that every style has.
void checkResult(const StyleFileResult &result)
{
    if (result.ok())
        check(!result.style.name.isEmpty() && !result.style.version.isEmpty());
}

bool sameResult(const StyleFileResult &a, const StyleFileResult &b)
{
    if (a.error != b.error)
        return false;
    if (!a.ok())
        return true;
    if (a.style.name != b.style.name || a.style.version != b.style.version || a.style.styleSheet != b.style.styleSheet
        || a.style.palette.size() != b.style.palette.size())
        return false;
    for (qsizetype i = 0; i < a.style.palette.size(); ++i) {
        const StylePaletteEntry &x = a.style.palette[i];
        const StylePaletteEntry &y = b.style.palette[i];
        if (x.group != y.group || x.role != y.role || x.rgb != y.rgb)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // A deep copy, so that a read past the input is caught, as it would be in a file's buffer.
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    checkResult(ReadStyleFile(bytes));
    // A small limit as well, so that the check between inflate chunks is reached often.
    checkResult(ReadStyleFile(bytes, 100));

    const StyleFileResult parsed = ParseStyleText(bytes);
    checkResult(parsed);
    if (bytes.size() <= StyleUnpackLimit) {
        const QByteArray packed = WriteStyleFile(bytes);
        check(!packed.isEmpty());
        check(sameResult(ReadStyleFile(packed), parsed));
    }
    return 0;
}
