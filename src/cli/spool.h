#pragma once

#include <string>

// A copy of standard input in a temporary file, for an input that is converted twice
// (once to see that nothing fails, once to write): in $TMPDIR, else /tmp, as other
// programs put such files. The file is removed when the Spool ends.
namespace morvik::cli {

class Spool
{
public:
    Spool() = default;
    Spool(const Spool &) = delete;
    Spool &operator=(const Spool &) = delete;
    ~Spool();

    // Copies all of the handle into a new file. On failure, a message says why,
    // naming the folder or the copy ("cannot create a temporary file in '/tmp': ..."),
    // and the result is false; after a stop signal, the message is empty.
    bool fill(int input, std::string &failure);
    const std::string &path() const noexcept { return m_path; }

    // Where the copy is made.
    static std::string directory();

private:
    std::string m_path;
};

} // namespace morvik::cli
