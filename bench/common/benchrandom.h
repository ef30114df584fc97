#pragma once

#include <cstdint>

// The benchmarks' own generator (splitmix64), so that their texts are the same on every
// run and machine: the standard distributions differ between libraries.
class BenchRandom
{
public:
    explicit BenchRandom(std::uint64_t seed) : state(seed) { }

    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }

    std::uint32_t below(std::uint32_t n) { return std::uint32_t(next() % n); }

private:
    std::uint64_t state;
};
