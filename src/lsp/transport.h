#pragma once

#include <cstddef>
#include <functional>
#include <string>

// The protocol's base layer on two POSIX descriptors: messages framed by a
// Content-Length header, read and written whole.
namespace morvik::lsp {

class Transport
{
public:
    enum class Read {
        Message,  // body holds one message
        BadFrame, // a header without a usable Content-Length, or one too long; skipped
        TooLarge, // a message larger than maxMessage; its bytes were skipped
        Closed,   // the client has gone: end of input, a failed read, or it is no longer wanted
    };

    static constexpr std::size_t maxMessage = std::size_t(1) << 30;

    // stillWanted is asked about once a second while no message comes; false ends
    // the reading (the client's process has gone).
    Transport(int input, int output, std::function<bool()> stillWanted = {});

    Read read(std::string &body);
    // False once a write has failed: the client is no longer reading.
    bool write(const std::string &body);
    bool failed() const noexcept { return m_writeFailed; }

private:
    // Reads more into the buffer; false at the end of input or when the client has gone.
    bool fill();
    bool waitForInput();
    std::size_t readSome(char *into, std::size_t size);
    bool readHeaders(std::string &headers);
    bool skip(std::size_t count);

    int m_input;
    int m_output;
    std::function<bool()> m_stillWanted;
    std::string m_buffer;
    std::size_t m_start = 0; // what of the buffer is read
    bool m_writeFailed = false;
};

} // namespace morvik::lsp
