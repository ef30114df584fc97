/*
 * Measures how many bytes a UTF-8 character takes in another encoding by converting it with iconv
 * and counting the output. The constructor opens the descriptor and measures what the encoder
 * writes first; a lookup tries the cache, and on a miss encodes, subtracts that start and stores
 * the size. Without iconv, construction throws.
 */
#include "encodings/encodedsize.h"

#include <stdexcept>

#if MORVIK_HAVE_ICONV
#include <iconv.h>
#endif

namespace morvik::converter {

#if MORVIK_HAVE_ICONV
struct EncodedSize::Handle {
    iconv_t cd;
    std::size_t start;
};

EncodedSize::EncodedSize(const std::string &encoding)
{
    const iconv_t cd = iconv_open(encoding.c_str(), "UTF-8");
    if (cd == iconv_t(-1))
        throw std::invalid_argument("unknown encoding '" + encoding + "'");
    // Must be set before the calls below, since encode() uses the descriptor in it.
    m_handle.reset(new Handle{cd, 0});
    // A byte-order mark or a shift sequence that the encoder writes first is no part
    // of a character: "a" and "aa" tell how long such a start is.
    const std::size_t one = encode(reinterpret_cast<const unsigned char *>("a"), 1);
    const std::size_t two = encode(reinterpret_cast<const unsigned char *>("aa"), 2);
    // With a two-byte mark and two-byte characters, 2 * 4 - 6 = 2; with neither, 2 * 1 - 2 = 0.
    m_handle->start = 2 * one > two ? 2 * one - two : 0;
}

std::size_t EncodedSize::encode(const unsigned char *utf8, std::size_t length)
{
    char out[32];
    char *to = out;
    std::size_t outLeft = sizeof out;
    const char *from = reinterpret_cast<const char *>(utf8);
    std::size_t inLeft = length;
    // Back to the initial state, so that each call writes the same start again.
    iconv(m_handle->cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(m_handle->cd, const_cast<char **>(&from), &inLeft, &to, &outLeft) == std::size_t(-1))
        return 0;
    return sizeof out - outLeft;
}

EncodedSize::~EncodedSize()
{
    if (m_handle)
        iconv_close(m_handle->cd);
}

std::size_t EncodedSize::operator()(const unsigned char *utf8, std::size_t length)
{
    // The key holds four bytes at most.
    if (length == 0 || length > 4)
        return length;
    std::uint32_t key = 0;
    for (std::size_t i = 0; i < length; ++i)
        key = (key << 8) | utf8[i];
    const auto found = m_sizes.find(key);
    if (found != m_sizes.end())
        return found->second;
    const std::size_t encoded = encode(utf8, length);
    // A failed encoding gives 0 and so falls back to the UTF-8 length.
    const std::size_t size = encoded > m_handle->start ? encoded - m_handle->start : length;
    m_sizes.emplace(key, static_cast<unsigned char>(size));
    return size;
}
#else
struct EncodedSize::Handle {
};

EncodedSize::EncodedSize(const std::string &)
{
    throw std::invalid_argument("this build of morvik-convert cannot convert other encodings (it has no iconv)");
}

// Defined here because unique_ptr needs Handle complete to delete it.
EncodedSize::~EncodedSize() = default;

std::size_t EncodedSize::operator()(const unsigned char *, std::size_t length)
{
    return length;
}

std::size_t EncodedSize::encode(const unsigned char *, std::size_t length)
{
    return length;
}
#endif

} // namespace morvik::converter
