#pragma once

#include <cstdio>
#include <string>

// A very small test harness for the programs that must run without Qt, on Windows
// too: a failed check prints where it is and what went wrong, and the exit code says
// whether anything failed.
namespace morvik::test {

inline int &failureCount()
{
    static int count = 0;
    return count;
}

inline bool fail(const char *file, int line, const char *condition, const std::string &context)
{
    ++failureCount();
    std::fprintf(stderr, "%s:%d: FAIL: %s\n    %s\n", file, line, condition, context.c_str());
    return false;
}

// Returns the exit code for main.
inline int finish(const char *program)
{
    if (failureCount() == 0) {
        std::printf("%s: all checks passed\n", program);
        return 0;
    }
    std::printf("%s: %d checks failed\n", program, failureCount());
    return 1;
}

// Bytes or code units as hex, for failure messages.
template<typename Range>
std::string hex(const Range &range)
{
    std::string out;
    char buffer[8];
    for (const auto unit : range) {
        std::snprintf(buffer, sizeof buffer, "%0*X ", int(2 * sizeof unit), unsigned(unit));
        out += buffer;
    }
    return out;
}

} // namespace morvik::test

// Evaluates to the condition, so that a loop can stop at its first failure; the
// context is only put together when the check fails.
#define MORVIK_CHECK(condition, context) \
    ((condition) ? true : ::morvik::test::fail(__FILE__, __LINE__, #condition, (context)))
