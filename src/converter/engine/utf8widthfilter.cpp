#include "engine/utf8widthfilter.h"

#include "engine/utf8filterkernel.h"
#include "engine/utf8tablefilter.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace morvik::converter {
namespace {

constexpr bool isSurrogate(char16_t c) noexcept
{
    return c >= 0xD800 && c <= 0xDFFF;
}

// UTF-8 of a code unit that is not a surrogate, its length in the fourth byte.
Utf8Bytes encode(char16_t c) noexcept
{
    if (c < 0x80)
        return {static_cast<unsigned char>(c), 0, 0, 1};
    if (c < 0x800)
        return {static_cast<unsigned char>(0xC0 | (c >> 6)), static_cast<unsigned char>(0x80 | (c & 0x3F)), 0, 2};
    return {static_cast<unsigned char>(0xE0 | (c >> 12)), static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F)),
            static_cast<unsigned char>(0x80 | (c & 0x3F)), 3};
}

const Utf8WidthFilter::Path allPaths[Utf8WidthFilter::pathCount] = {
    {"reference", [] () noexcept { return true; }, utf8reference::convert, utf8reference::findChange},
    {"SSE2", utf8sse2::cpuSupports, utf8sse2::convert, utf8sse2::findChange},
    {"AVX2", utf8avx2::cpuSupports, utf8avx2::convert, utf8avx2::findChange},
    {"AVX-512BW", utf8avx512::cpuSupports, utf8avx512::convert, utf8avx512::findChange},
    {"AVX-512VBMI2", utf8vbmi2::cpuSupports, utf8vbmi2::convert, utf8vbmi2::findChange},
};

const Utf8WidthFilter::Path &widestPath() noexcept
{
    static const Utf8WidthFilter::Path &widest = [] () -> const Utf8WidthFilter::Path & {
        for (std::size_t i = Utf8WidthFilter::pathCount; i-- > 1;) {
            if (allPaths[i].cpuSupports())
                return allPaths[i];
        }
        return allPaths[0];
    }();
    return widest;
}

} // namespace

const Utf8WidthFilter::Path *Utf8WidthFilter::paths() noexcept
{
    return allPaths;
}

Utf8WidthFilter::Utf8WidthFilter(Direction direction)
    : Utf8WidthFilter(UnitMapping::kernel(direction))
{
}

Utf8WidthFilter::Utf8WidthFilter(const UnitMapping &mapping)
    : m_tables(std::make_unique<Utf8FilterTables>())
    , m_path(&widestPath())
{
    Utf8FilterTables &t = *m_tables;
    const Direction direction = mapping.direction();
    t.direction = direction;
    t.unit.resize(UnitMapping::size);
    for (std::size_t i = 0; i < UnitMapping::size; ++i) {
        const auto c = char16_t(i);
        if (isSurrogate(c))
            continue;
        const char16_t to = mapping(c);
        if (isSurrogate(to))
            throw std::logic_error("morvik-convert: the width mapping changes a character into a surrogate");
        t.unit[i] = encode(to);
        if (to == c)
            continue;
        const Utf8Bytes from = encode(c);
        if (from[3] != changeLength(direction) || !mayStartChange(direction, from[0], from[1]))
            throw std::logic_error("morvik-convert: the width mapping changes a character the filter never looks at");
    }

    for (unsigned b = 0; b < 0x80; ++b)
        t.ascii[b] = t.unit[b];
    for (unsigned i = 0; i < 64; ++i) {
        t.wide[i] = t.unit[0x3000 + i];
        t.wide[64 + i] = t.unit[0xFF00 + i];
        t.wide[128 + i] = t.unit[0xFF40 + i];
    }

    if (direction == Direction::ToHalf) {
        for (unsigned i = 0; i < 128; ++i) {
            const char16_t from = char16_t(0xFF00 + i);
            const char16_t to = mapping(from);
            if (to == 0x20 + i)
                t.narrowedByNibble[i & 0x0F] |= std::uint8_t(1u << (i >> 4));
            else if (to != from)
                t.allChangesNarrow = false;
        }
        for (unsigned i = 0; i < 64; ++i) {
            const char16_t from = char16_t(0x3000 + i);
            const char16_t to = mapping(from);
            if (to == from)
                continue;
            if (to < 0x80 && t.narrowSpecialCount < t.narrowSpecials.size())
                t.narrowSpecials[t.narrowSpecialCount++] = {static_cast<unsigned char>(0x80 + i), static_cast<unsigned char>(to)};
            else
                t.allChangesNarrow = false;
        }
    }

    if (direction == Direction::ToFull) {
        for (unsigned b = 0x20; b <= 0x7E; ++b) {
            const char16_t to = mapping(char16_t(b));
            if (to != b)
                t.changedByNibble[b & 0x0F] |= std::uint8_t(1u << (b >> 4));
            if (to == b + 0xFEE0) {
                t.shiftedByNibble[b & 0x0F] |= std::uint8_t(1u << (b >> 4));
            } else if (to >= 0x800 && t.specialCount < t.specials.size()) {
                t.specials[t.specialCount++] = {static_cast<unsigned char>(b), t.unit[b]};
            } else if (to != b) {
                t.allChangesExpand = false;
            }
        }
    }
}

Utf8WidthFilter::~Utf8WidthFilter() = default;

Utf8WidthFilter::Utf8WidthFilter(const Utf8WidthFilter &other)
    : m_tables(std::make_unique<Utf8FilterTables>(*other.m_tables))
    , m_path(other.m_path)
{
}

Utf8WidthFilter &Utf8WidthFilter::operator=(const Utf8WidthFilter &other)
{
    if (this != &other) {
        m_tables = std::make_unique<Utf8FilterTables>(*other.m_tables);
        m_path = other.m_path;
    }
    return *this;
}

Utf8WidthFilter::Step Utf8WidthFilter::convert(const unsigned char *in, std::size_t n, unsigned char *out,
                                               bool atEnd) const noexcept
{
    return m_path->convert(*m_tables, in, n, out, atEnd);
}

Utf8WidthFilter::Find Utf8WidthFilter::findChange(const unsigned char *in, std::size_t n, bool atEnd) const noexcept
{
    return m_path->findChange(*m_tables, in, n, atEnd);
}

StreamConverter::StreamConverter(Direction direction, std::size_t chunkSize)
    : StreamConverter(UnitMapping::kernel(direction), chunkSize)
{
}

StreamConverter::StreamConverter(const UnitMapping &mapping, std::size_t chunkSize)
    : StreamConverter(Utf8WidthFilter(mapping), chunkSize)
{
}

StreamConverter::StreamConverter(const Utf8WidthFilter &filter, std::size_t chunkSize)
    : m_filter(filter)
    , m_chunkSize(chunkSize)
    // A chunk may follow up to a chunk of the line it ends (see directives.h).
    , m_outputSize(2 * Utf8WidthFilter::outputBound(2 * chunkSize + Utf8WidthFilter::maxCarry))
    // Left uninitialised: a page is touched only when a read or a conversion reaches
    // it, so a small input (or one that takes another path) does not pay for them all.
    , m_input(new unsigned char[2 * chunkSize + Utf8WidthFilter::maxCarry])
    , m_output(new unsigned char[m_outputSize])
{
}

StreamConverter::StreamConverter(const Utf8TableFilter &filter, std::size_t chunkSize)
    : m_table(&filter)
    , m_chunkSize(chunkSize)
    , m_outputSize(2 * filter.outputBound(2 * chunkSize + Utf8TableFilter::maxCarry))
    , m_input(new unsigned char[2 * chunkSize + Utf8TableFilter::maxCarry])
    , m_output(new unsigned char[m_outputSize])
{
}

Utf8WidthFilter::Step StreamConverter::convertPiece(const unsigned char *in, std::size_t n, unsigned char *out,
                                                    bool atEnd) const noexcept
{
    return m_table ? m_table->convert(in, n, out, atEnd) : m_filter->convert(in, n, out, atEnd);
}

Utf8WidthFilter::Step StreamConverter::convertChunk(const unsigned char *in, std::size_t n, unsigned char *out,
                                                    bool atEnd)
{
    if (!m_directivesOn)
        return convertPiece(in, n, out, atEnd);
    const std::size_t lines = Directives::completeLines(in, n, atEnd, m_chunkSize);
    Utf8WidthFilter::Step step{0, 0};
    m_directives.split(in, lines, [&](const unsigned char *begin, const unsigned char *end, bool converts) {
        const std::size_t size = std::size_t(end - begin);
        if (!converts) {
            std::memcpy(out + step.written, begin, size);
            step.consumed += size;
            step.written += size;
            return;
        }
        // Only a piece of a line may end inside a character.
        const bool last = end == in + lines && lines == n;
        const Utf8WidthFilter::Step part = convertPiece(begin, size, out + step.written, last ? atEnd : true);
        step.consumed += part.consumed;
        step.written += part.written;
    });
    return step;
}

StreamResult StreamConverter::run(const ReadFunction &read, const WriteFunction &write)
{
    m_directives.reset();
    std::size_t carried = 0;
    if (!m_writerThread)
        return *runAlone(read, write, carried, std::numeric_limits<std::size_t>::max());
    // The first chunk's worth on this thread: an input smaller than that needs no
    // other, whatever reads it comes in (it learns that it has ended from one more).
    // Starting a thread for it cost more than the rest of rewriting a small file.
    if (const auto done = runAlone(read, write, carried, m_chunkSize))
        return *done;
    return runWithWriter(read, write, carried);
}

std::optional<StreamResult> StreamConverter::runAlone(const ReadFunction &read, const WriteFunction &write,
                                                      std::size_t &carried, std::size_t bytes)
{
    unsigned char *in = m_input.get();
    unsigned char *out = m_output.get();
    for (std::size_t total = 0; total < bytes;) {
        const long got = read(in + carried, m_chunkSize);
        total += got > 0 ? std::size_t(got) : 0;
        const int readError = got < 0 ? errno : 0;
        const bool atEnd = got <= 0;
        const std::size_t n = carried + (got > 0 ? std::size_t(got) : 0);
        const Utf8WidthFilter::Step step = convertChunk(in, n, out, atEnd);
        if (step.written > 0 && !write(out, step.written))
            return StreamResult{StreamResult::WriteFailed, errno};
        if (got < 0)
            return StreamResult{StreamResult::ReadFailed, readError};
        if (atEnd)
            return StreamResult{};
        carried = n - step.consumed;
        std::memmove(in, in + step.consumed, carried);
    }
    return std::nullopt;
}

StreamResult StreamConverter::runWithWriter(const ReadFunction &read, const WriteFunction &write, std::size_t carried)
{
    // The writer takes one chunk at a time; `pending` is true from handing it over
    // until its write returned.
    struct Handover {
        std::mutex mutex;
        std::condition_variable changed;
        const unsigned char *data = nullptr;
        std::size_t size = 0;
        bool pending = false;
        bool finished = false;
        bool failed = false;
        int error = 0;
        std::exception_ptr thrown;
    } h;
    const auto writeChunks = [&h, &write] {
        std::unique_lock<std::mutex> lock(h.mutex);
        for (;;) {
            h.changed.wait(lock, [&h] { return h.pending || h.finished; });
            if (!h.pending)
                return;
            lock.unlock();
            bool ok = false;
            int error = 0;
            std::exception_ptr thrown;
            try {
                ok = write(h.data, h.size);
                error = errno;
            } catch (...) {
                thrown = std::current_exception();
            }
            lock.lock();
            h.pending = false;
            h.failed = !ok;
            h.error = error;
            h.thrown = thrown;
            h.changed.notify_all();
            if (!ok)
                return;
        }
    };
    std::thread writer;
    try {
        writer = std::thread(writeChunks);
    } catch (const std::system_error &) {
        return *runAlone(read, write, carried, std::numeric_limits<std::size_t>::max()); // no thread to be had
    }

    // Waits until the writer is idle; false once a write failed.
    const auto writerIdle = [&h] {
        std::unique_lock<std::mutex> lock(h.mutex);
        h.changed.wait(lock, [&h] { return !h.pending; });
        return !h.failed;
    };
    const auto stopWriter = [&h, &writer] {
        {
            std::lock_guard<std::mutex> lock(h.mutex);
            h.finished = true;
        }
        h.changed.notify_all();
        writer.join();
        if (h.thrown)
            std::rethrow_exception(h.thrown);
    };

    unsigned char *in = m_input.get();
    unsigned char *outputs[2] = {m_output.get(), m_output.get() + m_outputSize / 2};
    std::size_t next = 0;
    StreamResult result;
    try {
        for (;;) {
            const long got = read(in + carried, m_chunkSize);
            const int readError = got < 0 ? errno : 0;
            const bool atEnd = got <= 0;
            const std::size_t n = carried + (got > 0 ? std::size_t(got) : 0);
            const Utf8WidthFilter::Step step = convertChunk(in, n, outputs[next], atEnd);
            if (!writerIdle()) {
                result = {StreamResult::WriteFailed, h.error};
                break;
            }
            if (step.written > 0) {
                {
                    std::lock_guard<std::mutex> lock(h.mutex);
                    h.data = outputs[next];
                    h.size = step.written;
                    h.pending = true;
                }
                h.changed.notify_all();
                next ^= 1;
            }
            if (atEnd) {
                if (!writerIdle())
                    result = {StreamResult::WriteFailed, h.error};
                else if (got < 0)
                    result = {StreamResult::ReadFailed, readError};
                break;
            }
            carried = n - step.consumed;
            std::memmove(in, in + step.consumed, carried);
        }
    } catch (...) {
        // A read that throws: the writer still has to be joined.
        stopWriter();
        throw;
    }
    stopWriter();
    return result;
}

} // namespace morvik::converter
