#include "engine/pipeline.h"

#include "engine/utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace morvik::converter {

Pipeline::Pipeline(const Mapping &mapping, unsigned protection, std::size_t chunkSize)
    : m_mapping(mapping.units())
    , m_fast(protection == 0 && !mapping.hasSequences() && mapping.units().withinKernel())
    , m_chunkSize(chunkSize)
    , m_slow(mapping, protection)
{
    if (m_fast) {
        m_converter.emplace(mapping.units(), chunkSize);
        m_converter->setDirectives(true);
        m_filter.emplace(mapping.units());
    } else if (protection == 0 && Utf8TableFilter::supports(mapping)) {
        m_table.emplace(mapping);
        m_converter.emplace(*m_table, chunkSize);
        m_converter->setDirectives(true);
    } else if (!mapping.hasSequences() && mapping.units().withinKernel()) {
        m_protected.emplace(mapping, protection);
    }
}

void Pipeline::setColumns(ColumnUnit unit) noexcept
{
    m_position.setUnit(unit);
    m_slow.position().setUnit(unit);
}

void Pipeline::startInput() noexcept
{
    m_stopped = false;
    m_directives.reset();
    m_position.reset(m_fileEncoding, m_startByte, m_sizeOf);
    m_slow.position().reset(m_fileEncoding, m_startByte, m_sizeOf);
}

PositionCounter Pipeline::startWholeInput() noexcept
{
    startInput();
    return m_position;
}

StreamResult Pipeline::convert(const ReadFunction &read, const WriteFunction &write)
{
    if (m_fast)
        return m_converter->run(read, write);
    if (m_table)
        return m_converter->run(read, write);
    return runSlow(read, &write, nullptr, false);
}

StreamResult Pipeline::check(const ReadFunction &read, const ChangeFunction &onChange, bool firstOnly)
{
    if (m_fast)
        return checkFast(read, onChange, firstOnly);
    return runSlow(read, nullptr, onChange, firstOnly);
}

StreamResult Pipeline::checkFast(const ReadFunction &read, const ChangeFunction &onChange, bool firstOnly)
{
    startInput();
    // A chunk may follow up to a chunk of the line it ends (see directives.h).
    m_input.resize(2 * m_chunkSize + Utf8WidthFilter::maxCarry);
    unsigned char *in = m_input.data();
    std::size_t carried = 0;
    for (;;) {
        const long got = read(in + carried, m_chunkSize);
        const int readError = got < 0 ? errno : 0;
        const bool atEnd = got <= 0;
        const std::size_t n = carried + (got > 0 ? std::size_t(got) : 0);
        const std::size_t lines = Directives::completeLines(in, n, atEnd, m_chunkSize);
        std::size_t p = 0;
        bool done = false;
        m_directives.split(in, lines, [&](const unsigned char *begin, const unsigned char *end, bool converts) {
            if (done)
                return;
            if (!converts) {
                m_position.advance(begin, end);
                p = std::size_t(end - in);
                return;
            }
            // Only a piece of a line may end inside a character.
            const bool last = end == in + lines && lines == n;
            const std::size_t stop = std::size_t(end - in);
            for (;;) {
                const Utf8WidthFilter::Find found = m_filter->findChange(in + p, stop - p, last ? atEnd : true);
                if (found.length == 0) {
                    // The filter may stop inside a character it need not finish; the
                    // position moves over whole ones, so such bytes are read again.
                    std::size_t counted = p + found.offset;
                    if (last && !atEnd)
                        counted = p + utf8::wholeCharacters(in + p, in + counted);
                    m_position.advance(in + p, in + counted);
                    p = counted;
                    return;
                }
                m_position.advance(in + p, in + p + found.offset);
                p += found.offset;
                const unsigned char *s = in + p;
                const char16_t from = found.length == 1 ? char16_t(s[0])
                                      : found.length == 2
                                          ? char16_t(((s[0] & 0x1F) << 6) | (s[1] & 0x3F))
                                          : char16_t(((s[0] & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F));
                if (onChange)
                    onChange({m_position.line(), m_position.column(), m_position.byte(), std::u16string(1, from),
                              std::u16string(1, m_mapping(from))});
                if (firstOnly || m_stopped) {
                    done = true;
                    return;
                }
                m_position.advance(s, s + found.length);
                p += found.length;
            }
        });
        if (done)
            return {};
        if (got < 0)
            return {StreamResult::ReadFailed, readError};
        if (atEnd)
            return {};
        carried = n - p;
        std::memmove(in, in + p, carried);
    }
}

StreamResult Pipeline::runSlow(const ReadFunction &read, const WriteFunction *write, const ChangeFunction &onChange,
                               bool firstOnly)
{
    startInput();
    // A chunk may follow up to a chunk of the line it ends (see directives.h).
    m_input.resize(2 * m_chunkSize + CharacterFilter::maxPiece);
    if (m_protected)
        m_protected->reset();
    // Only a conversion can skip the character-by-character work between protected places.
    ProtectedFilter *const protectedFilter = write && !onChange && !firstOnly && m_protected ? &*m_protected : nullptr;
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
        // A conversion needs no report of its changes; making one for each costs time.
        const ChangeFunction &report = onChange || firstOnly ? note : nullptr;
        std::vector<unsigned char> *out = write ? &m_output : nullptr;
        const unsigned char *in = m_input.data();
        const std::size_t lines = Directives::completeLines(in, n, atEnd, m_chunkSize);
        std::size_t consumed = 0;
        m_directives.split(in, lines, [&](const unsigned char *begin, const unsigned char *end, bool converts) {
            const std::size_t size = std::size_t(end - begin);
            if (!converts) {
                m_slow.pass(begin, size, out);
                consumed += size;
                return;
            }
            // Only a piece of a line may end inside a protected run.
            const bool last = end == in + lines && lines == n;
            consumed += protectedFilter ? protectedFilter->process(begin, size, last ? atEnd : true, *out)
                                        : m_slow.process(begin, size, last ? atEnd : true, out, report);
        });
        if (write && !m_output.empty() && !(*write)(m_output.data(), m_output.size()))
            return {StreamResult::WriteFailed, errno};
        if (got < 0)
            return {StreamResult::ReadFailed, readError};
        if (atEnd || (firstOnly && changed) || m_stopped)
            return {};
        carried = n - consumed;
        std::memmove(m_input.data(), m_input.data() + consumed, carried);
    }
}

} // namespace morvik::converter
