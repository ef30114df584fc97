// The kernel (every vector path the CPU has) and the QString routines against the one-unit
// mapping. The first byte picks a start offset, so texts begin at every alignment
// and end with every tail length.

#include "widthconversion.h"
#include "widthkernel.h"
#include "widthmapping.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Find = std::size_t (*)(const char16_t *, std::size_t) noexcept;
using Map = void (*)(const char16_t *, char16_t *, std::size_t) noexcept;

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void checkKernel(const char16_t *text, std::size_t n, char16_t (*reference)(char16_t), Find find, Map map)
{
    std::size_t firstChange = n;
    for (std::size_t i = 0; i < n && firstChange == n; ++i) {
        if (reference(text[i]) != text[i])
            firstChange = i;
    }
    check(find(text, n) == firstChange);

    std::vector<char16_t> out(n + 2, 0xABCD);
    map(text, out.data() + 1, n);
    check(out.front() == 0xABCD && out.back() == 0xABCD);
    for (std::size_t i = 0; i < n; ++i)
        check(out[i + 1] == reference(text[i]));
}

void checkRoutine(const QString &input, void (*routine)(QString, QString &), char16_t (*reference)(char16_t))
{
    const QString before = input;
    QString result;
    routine(input, result);
    check(input == before && result.size() == input.size());
    bool changed = false;
    for (qsizetype i = 0; i < input.size(); ++i) {
        const char16_t expected = reference(input.at(i).unicode());
        check(result.at(i).unicode() == expected);
        changed = changed || expected != input.at(i).unicode();
    }
    if (!changed)
        check(result.constData() == input.constData());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t offset = data[0] % 16;
    const std::size_t n = (size - 1) / 2;
    std::vector<char16_t> buffer(offset + n);
    if (n > 0)
        std::memcpy(buffer.data() + offset, data + 1, n * sizeof(char16_t));
    const char16_t *text = buffer.data() + offset;

    checkKernel(text, n, morvik::fullWidthOf, morvik::findFirstFullWidthChange, morvik::toFullWidth);
    checkKernel(text, n, morvik::halfWidthOf, morvik::findFirstHalfWidthChange, morvik::toHalfWidth);
    for (const morvik::KernelPath &path : morvik::kernelPaths()) {
        if (!path.supported())
            continue;
        checkKernel(text, n, morvik::fullWidthOf, path.findFull, path.toFull);
        checkKernel(text, n, morvik::halfWidthOf, path.findHalf, path.toHalf);
    }

    const QString input(reinterpret_cast<const QChar *>(text), qsizetype(n));
    checkRoutine(input, ToFullWidth, morvik::fullWidthOf);
    checkRoutine(input, ToHalfWidth, morvik::halfWidthOf);
    return 0;
}
