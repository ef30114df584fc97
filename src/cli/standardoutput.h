#pragma once

#include <cstddef>
#include <string>

// Standard output as morvik-convert writes it: every failure keeps its error code, and
// a reader that has gone away ends the output quietly.
namespace morvik::cli {

// Writes all of data; false with errno set when that fails.
bool writeToStandardOutput(const unsigned char *data, std::size_t size);
inline bool writeTextToStandardOutput(const std::string &text)
{
    return writeToStandardOutput(reinterpret_cast<const unsigned char *>(text.data()), text.size());
}

// Reports a failed write to standard output (not a closed pipe) and returns OutputFailed.
int outputFailed(int error);

} // namespace morvik::cli
