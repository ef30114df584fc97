#pragma once

#include "os.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

namespace morvik::cli {

// Reads a handle, first giving back bytes already read from it. Once a stop signal
// has come, a read fails with EINTR, so that a long input ends soon after.
class Reader
{
public:
    explicit Reader(int handle, const std::vector<unsigned char> *prefix = nullptr)
        : m_handle(handle)
        , m_prefix(prefix)
    {
    }
    long operator()(unsigned char *buffer, std::size_t size)
    {
        if (files::os::stopSignal() != 0) {
            errno = EINTR;
            return -1;
        }
        if (m_prefix && m_used < m_prefix->size()) {
            const std::size_t n = std::min(size, m_prefix->size() - m_used);
            std::memcpy(buffer, m_prefix->data() + m_used, n);
            m_used += n;
            return long(n);
        }
        int error = 0;
        const long got = files::os::read(m_handle, buffer, size, error);
        errno = error;
        return got;
    }

private:
    int m_handle;
    const std::vector<unsigned char> *m_prefix;
    std::size_t m_used = 0;
};

// Writes to a handle; once a stop signal has come, a write fails with EINTR.
class Writer
{
public:
    explicit Writer(int handle)
        : m_handle(handle)
    {
    }
    bool operator()(const unsigned char *data, std::size_t size) const
    {
        errno = files::os::stopSignal() != 0 ? EINTR : files::os::writeAll(m_handle, data, size);
        return errno == 0;
    }

private:
    int m_handle;
};

} // namespace morvik::cli
