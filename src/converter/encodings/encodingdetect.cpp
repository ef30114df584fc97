#include "encodings/encodingdetect.h"

#include "encodings/iconvtext.h"

#include <cctype>
#include <memory>
#include <type_traits>

#if MORVIK_HAVE_UCHARDET
#include <uchardet.h>
#endif

namespace morvik::converter {

namespace {

#if MORVIK_HAVE_UCHARDET
// The detector's answer, or "" when it recognises nothing.
std::string detectorAnswer(const unsigned char *data, std::size_t size)
{
    const std::unique_ptr<std::remove_pointer_t<uchardet_t>, void (*)(uchardet_t)> detector(uchardet_new(),
                                                                                          uchardet_delete);
    if (!detector)
        return std::string();
    if (uchardet_handle_data(detector.get(), reinterpret_cast<const char *>(data), size) != 0)
        return std::string();
    uchardet_data_end(detector.get());
    const char *charset = uchardet_get_charset(detector.get());
    return charset ? std::string(charset) : std::string();
}
#else
std::string detectorAnswer(const unsigned char *, std::size_t)
{
    return std::string();
}
#endif

} // namespace

bool haveDetector() noexcept
{
    return MORVIK_HAVE_UCHARDET && haveIconv();
}

std::optional<std::string> detectEncoding(const unsigned char *data, std::size_t size, bool atEnd)
{
    if (!haveDetector())
        return std::nullopt;
    std::string name = detectorAnswer(data, size);
    if (name.empty())
        return std::nullopt;
    if (sameEncodingName(name, "SHIFT_JIS") && decodesIn("CP932", data, size, atEnd))
        return std::string("CP932");
    // A few of the detector's names carry an "X-" that iconv does not.
    if (!decodesIn(name, data, size, atEnd) && name.compare(0, 2, "X-") == 0)
        name.erase(0, 2);
    if (!decodesIn(name, data, size, atEnd))
        return std::nullopt;
    return name;
}

bool sameEncodingName(const std::string &a, const std::string &b) noexcept
{
    const auto next = [](const std::string &s, std::size_t &i) {
        while (i < s.size() && (s[i] == '-' || s[i] == '_'))
            ++i;
        return i < s.size() ? std::toupper(static_cast<unsigned char>(s[i++])) : -1;
    };
    std::size_t i = 0, j = 0;
    for (;;) {
        const int x = next(a, i), y = next(b, j);
        if (x != y)
            return false;
        if (x < 0)
            return true;
    }
}

} // namespace morvik::converter
