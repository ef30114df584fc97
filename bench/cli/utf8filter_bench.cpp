// Throughput of every path of the UTF-8 filter that the CPU has, in memory, beside
// memcpy of the same chunks: bench_utf8filter FILE...
//
// Each file is read whole and converted in the chunks morvik-convert reads, in both
// directions; rows of one file run interleaved, repetition by repetition, and the
// best repetition counts, so that a noisy neighbour hits every row alike.

#include "engine/utf8widthfilter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using morvik::converter::Direction;
using morvik::converter::StreamConverter;
using morvik::converter::Utf8WidthFilter;

namespace {

constexpr int repetitions = 7;
constexpr std::size_t chunk = StreamConverter::defaultChunkSize;

// The empty asm takes the pointer and claims to touch memory, so the compiler must complete the
// stores into the buffer before it. Without it, copies that the next chunk overwrites unread could
// be dropped.
inline void keep(const void *p)
{
    asm volatile("" : : "r"(p) : "memory");
}

struct Row {
    std::string name;
    std::function<std::size_t(const std::vector<unsigned char> &, std::vector<unsigned char> &)> run;
    // Starts far above a real time, so the first repetition replaces it through std::min.
    double best = 1e30;
    std::size_t written = 0;
};

// Each chunk's output overwrites the last one's from the start of out, so out needs room for one
// chunk's result; just the byte counts add up.
std::size_t byChunks(const Utf8WidthFilter &filter, const std::vector<unsigned char> &text, std::vector<unsigned char> &out)
{
    std::size_t written = 0;
    for (std::size_t p = 0; p < text.size();) {
        const std::size_t n = std::min(chunk, text.size() - p);
        // True when this chunk reaches the end of the text: with 2 * chunk + 10 bytes, the step at
        // p = 2 * chunk has n = 10 and sets it.
        const bool atEnd = p + n == text.size();
        const auto step = filter.convert(text.data() + p, n, out.data(), atEnd);
        keep(out.data());
        written += step.written;
        // Bytes left unconsumed are read again at the start of the next chunk. Stepping by n when
        // nothing was consumed keeps the loop from repeating the same position forever.
        p += step.consumed > 0 ? step.consumed : n; // a chunk never ends in a carry here
    }
    return written;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_utf8filter FILE...\n");
        return 2;
    }
    for (int f = 1; f < argc; ++f) {
        std::ifstream file(argv[f], std::ios::binary | std::ios::ate);
        // Opening at the end makes tellg() the file's size; a file that did not open gets an empty
        // buffer and fails at the read below.
        std::vector<unsigned char> text(file ? std::size_t(file.tellg()) : 0);
        file.seekg(0);
        // Reading zero bytes succeeds, so an empty file needs its own test.
        if (!file.read(reinterpret_cast<char *>(text.data()), std::streamsize(text.size())) || text.empty()) {
            std::fprintf(stderr, "cannot read %s\n", argv[f]);
            return 1;
        }
        std::vector<unsigned char> out(Utf8WidthFilter::outputBound(chunk));
        std::vector<Row> rows;
        rows.push_back({"memcpy", [](const std::vector<unsigned char> &in, std::vector<unsigned char> &o) {
                            for (std::size_t p = 0; p < in.size(); p += chunk) {
                                std::memcpy(o.data(), in.data() + p, std::min(chunk, in.size() - p));
                                keep(o.data());
                            }
                            return in.size();
                        }});
        for (const Direction direction : {Direction::ToHalf, Direction::ToFull}) {
            for (std::size_t i = 0; i < Utf8WidthFilter::pathCount; ++i) {
                const Utf8WidthFilter::Path &path = Utf8WidthFilter::paths()[i];
                if (!path.cpuSupports())
                    continue;
                Utf8WidthFilter filter(direction);
                filter.usePath(path);
                // The lambda holds its own copy of the filter, because the local one is gone by
                // the time the rows run.
                rows.push_back({std::string(direction == Direction::ToHalf ? "--to-half " : "--to-full ") + path.name,
                                [filter](const std::vector<unsigned char> &in, std::vector<unsigned char> &o) {
                                    return byChunks(filter, in, o);
                                }});
            }
        }
        for (int r = 0; r < repetitions; ++r) {
            for (Row &row : rows) {
                const auto start = std::chrono::steady_clock::now();
                row.written = row.run(text, out);
                const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
                row.best = std::min(row.best, took.count());
            }
        }
        std::printf("%s (%zu bytes), best of %d:\n", argv[f], text.size(), repetitions);
        // The rate counts input bytes, whatever a row writes: 100,000,000 bytes in 0.05 s print as
        // 50.0 ms and 2.00 GB/s.
        for (const Row &row : rows)
            std::printf("  %-22s %8.1f ms  %6.2f GB/s of input  (%zu bytes out)\n", row.name.c_str(), row.best * 1e3,
                        double(text.size()) / row.best / 1e9, row.written);
    }
    return 0;
}
