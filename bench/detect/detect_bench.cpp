// Prints what morvik::detectEncoding answers for each file named, one line each:
// "FILE<TAB>NAME", or "FILE<TAB>-" when it is not sure. With --time, prints instead how
// long an answer takes on average, the files read into memory first and the detector's
// tables built.

#include "convert.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string readFile(const char *path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace

int main(int argc, char **argv)
{
    const bool timing = argc > 1 && std::strcmp(argv[1], "--time") == 0;
    std::vector<std::string> texts;
    for (int i = timing ? 2 : 1; i < argc; ++i)
        texts.push_back(readFile(argv[i]));
    if (timing) {
        // The first answer also builds the detector's tables, once a process.
        if (!texts.empty())
            morvik::detectEncoding(texts.front());
        const auto start = std::chrono::steady_clock::now();
        std::size_t answered = 0;
        for (const std::string &text : texts)
            answered += morvik::detectEncoding(text).has_value();
        const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
        std::printf("%zu texts, %zu answered, %.1f µs a text\n", texts.size(), answered,
                    took.count() / double(texts.empty() ? 1 : texts.size()));
        return 0;
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const auto found = morvik::detectEncoding(texts[i]);
        std::printf("%s\t%s\n", argv[i + 1], found ? found->c_str() : "-");
    }
    return 0;
}
