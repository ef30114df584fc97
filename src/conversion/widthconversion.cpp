#include "widthconversion.h"

#include "widthkernel.h"

#include <cstring>

namespace {

using FindFirstChange = std::size_t (*)(const char16_t *, std::size_t) noexcept;
using MapRange = void (*)(const char16_t *, char16_t *, std::size_t) noexcept;

// Copy on first write: the unchanged prefix is only read. At the first change a text
// that nobody else holds is converted where it is; a shared one is copied once, the
// prefix as it is and the rest mapped on the way. result is written last, so a failed
// allocation leaves it as it was.
void convert(QString text, QString &result, FindFirstChange findFirstChange, MapRange map)
{
    const auto *in = reinterpret_cast<const char16_t *>(text.constData());
    const auto n = static_cast<std::size_t>(text.size());
    const std::size_t first = findFirstChange(in, n);
    if (first == n) {
        result = std::move(text);
        return;
    }
    if (text.isDetached()) {
        auto *data = reinterpret_cast<char16_t *>(text.data());
        map(data + first, data + first, n - first);
        result = std::move(text);
        return;
    }
    QString copy(text.size(), Qt::Uninitialized); // throws std::bad_alloc when memory runs out
    auto *out = reinterpret_cast<char16_t *>(copy.data());
    std::memcpy(out, in, first * sizeof(char16_t));
    map(in + first, out + first, n - first);
    result = std::move(copy);
}

} // namespace

void ToFullWidth(QString text, QString &result)
{
    convert(std::move(text), result, morvik::findFirstFullWidthChange, morvik::toFullWidth);
}

void ToHalfWidth(QString text, QString &result)
{
    convert(std::move(text), result, morvik::findFirstHalfWidthChange, morvik::toHalfWidth);
}
