#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

// How many bytes a character takes in an encoding that iconv knows, for the byte
// columns and offsets of a check: the text is checked decoded, in UTF-8, but the
// positions are the file's. Each character is encoded alone once and remembered.
namespace morvik::converter {

class EncodedSize
{
public:
    // Throws std::invalid_argument as the iconv classes do.
    explicit EncodedSize(const std::string &encoding);
    ~EncodedSize();
    EncodedSize(const EncodedSize &) = delete;
    EncodedSize &operator=(const EncodedSize &) = delete;

    // The bytes in the encoding of the UTF-8 character utf8[0..length); as many as it
    // has when it cannot be encoded (it was decoded from the file, so it can).
    std::size_t operator()(const unsigned char *utf8, std::size_t length);

private:
    // The bytes iconv writes for utf8 from its initial state; 0 when it cannot.
    std::size_t encode(const unsigned char *utf8, std::size_t length);

    struct Handle;
    std::unique_ptr<Handle> m_handle;
    std::unordered_map<std::uint32_t, unsigned char> m_sizes;
};

} // namespace morvik::converter
