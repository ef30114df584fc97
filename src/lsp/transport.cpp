#include "transport.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <poll.h>
#include <unistd.h>

namespace morvik::lsp {
namespace {

constexpr std::size_t maxHeaders = 64 * 1024;
constexpr int pollMilliseconds = 1000;

// The value of Content-Length in a block of header lines, the name in any case. It is
// looked for anywhere in a line, so that the bytes left of a message without one do
// not hide the header of the next.
std::optional<std::size_t> contentLength(std::string headers)
{
    static const std::string name = "content-length:";
    for (char &c : headers)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t at = headers.rfind(name);
    if (at == std::string::npos)
        return std::nullopt;
    const char *digits = headers.c_str() + at + name.size();
    while (*digits == ' ' || *digits == '\t')
        ++digits;
    if (*digits < '0' || *digits > '9')
        return std::nullopt;
    char *rest = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(digits, &rest, 10);
    while (*rest == ' ' || *rest == '\t' || *rest == '\r')
        ++rest;
    if (errno != 0 || (*rest != '\0' && *rest != '\n'))
        return std::nullopt;
    return value > std::size_t(-1) ? std::size_t(-1) : std::size_t(value);
}

} // namespace

Transport::Transport(int input, int output, std::function<bool()> stillWanted)
    : m_input(input)
    , m_output(output)
    , m_stillWanted(std::move(stillWanted))
{
}

// Waits for input, asking about the client once a second meanwhile; false when the
// client has gone.
bool Transport::waitForInput()
{
    for (;;) {
        pollfd waiting{m_input, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, pollMilliseconds);
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready == 0 && m_stillWanted && !m_stillWanted())
            return false;
    }
}

// Reads what is there into [into, into + size): the count, 0 when the client has gone.
std::size_t Transport::readSome(char *into, std::size_t size)
{
    for (;;) {
        if (!waitForInput())
            return 0;
        const ssize_t got = ::read(m_input, into, size);
        if (got < 0 && errno == EINTR)
            continue;
        return got <= 0 ? 0 : std::size_t(got);
    }
}

bool Transport::fill()
{
    if (m_start > 0 && m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = 0;
    } else if (m_start > (1u << 20)) {
        m_buffer.erase(0, m_start);
        m_start = 0;
    }
    char chunk[64 * 1024];
    const std::size_t got = readSome(chunk, sizeof chunk);
    m_buffer.append(chunk, got);
    return got > 0;
}

// The header lines up to the empty line that ends them; false when the input ends.
bool Transport::readHeaders(std::string &headers)
{
    for (;;) {
        const std::size_t searchFrom = m_start;
        std::size_t end = m_buffer.find("\r\n\r\n", searchFrom);
        std::size_t skipBytes = 4;
        const std::size_t lf = m_buffer.find("\n\n", searchFrom);
        if (lf != std::string::npos && (end == std::string::npos || lf < end)) {
            end = lf;
            skipBytes = 2;
        }
        if (end != std::string::npos) {
            headers = m_buffer.substr(m_start, end - m_start);
            m_start = end + skipBytes;
            return true;
        }
        if (m_buffer.size() - m_start > maxHeaders) {
            // No end of headers in sight: not the protocol. Drop it and start over.
            headers.clear();
            m_start = m_buffer.size();
            return true;
        }
        if (!fill())
            return false;
    }
}

bool Transport::skip(std::size_t count)
{
    for (;;) {
        const std::size_t have = std::min(count, m_buffer.size() - m_start);
        m_start += have;
        count -= have;
        if (count == 0)
            return true;
        if (!fill())
            return false;
    }
}

Transport::Read Transport::read(std::string &body)
{
    std::string headers;
    // Blank lines between messages are no headers.
    do {
        if (!readHeaders(headers))
            return Read::Closed;
    } while (headers.find_first_not_of("\r\n") == std::string::npos);
    const std::optional<std::size_t> length = contentLength(headers);
    if (!length)
        return Read::BadFrame;
    if (*length > maxMessage)
        return skip(*length) ? Read::TooLarge : Read::Closed;
    // A large body is read straight into its place, not through the buffer.
    const std::size_t buffered = std::min(*length, m_buffer.size() - m_start);
    body.resize(*length);
    std::copy_n(m_buffer.data() + m_start, buffered, body.data());
    m_start += buffered;
    for (std::size_t have = buffered; have < *length;) {
        const std::size_t got = readSome(body.data() + have, *length - have);
        if (got == 0)
            return Read::Closed;
        have += got;
    }
    return Read::Message;
}

bool Transport::write(const std::string &body)
{
    if (m_writeFailed)
        return false;
    const std::string message = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    std::size_t done = 0;
    while (done < message.size()) {
        const ssize_t wrote = ::write(m_output, message.data() + done, message.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            m_writeFailed = true;
            return false;
        }
        done += std::size_t(wrote);
    }
    return true;
}

} // namespace morvik::lsp
