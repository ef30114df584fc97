#include "pipeline.h"

#include <cerrno>
#include <cstring>

namespace morvik::cli {

Pipeline::Pipeline(const UnitMapping &mapping, unsigned protection, std::size_t chunkSize)
    : m_fast(mapping.isKernel() && protection == 0)
    , m_chunkSize(chunkSize)
    , m_converter(mapping.direction(), m_fast ? chunkSize : 1)
    , m_slow(mapping, protection)
{
}

StreamResult Pipeline::convert(const ReadFunction &read, const WriteFunction &write)
{
    if (m_fast)
        return m_converter.run(read, write);
    return runSlow(read, &write, nullptr, false);
}

StreamResult Pipeline::check(const ReadFunction &read, const ChangeFunction &onChange, bool firstOnly)
{
    return runSlow(read, nullptr, onChange, firstOnly);
}

StreamResult Pipeline::runSlow(const ReadFunction &read, const WriteFunction *write, const ChangeFunction &onChange,
                               bool firstOnly)
{
    m_input.resize(m_chunkSize + CharacterFilter::maxPiece);
    m_slow.reset();
    bool changed = false;
    const ChangeFunction note = [&](const Change &change) {
        changed = true;
        if (onChange)
            onChange(change);
    };
    std::size_t carried = 0;
    for (;;) {
        const long got = read(m_input.data() + carried, m_chunkSize);
        const int readError = got < 0 ? errno : 0;
        const bool atEnd = got <= 0;
        const std::size_t n = carried + (got > 0 ? std::size_t(got) : 0);
        m_output.clear();
        const std::size_t consumed = m_slow.process(m_input.data(), n, atEnd, write ? &m_output : nullptr, note);
        if (write && !m_output.empty() && !(*write)(m_output.data(), m_output.size()))
            return {StreamResult::WriteFailed, errno};
        if (got < 0)
            return {StreamResult::ReadFailed, readError};
        if (atEnd || (firstOnly && changed))
            return {};
        carried = n - consumed;
        std::memmove(m_input.data(), m_input.data() + consumed, carried);
    }
}

} // namespace morvik::cli
