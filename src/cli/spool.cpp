#include "spool.h"

#include "diagnostics.h"
#include "os.h"
#include "reader.h"

#include <cstdlib>
#include <vector>

namespace morvik::cli {

using namespace morvik::files;

Spool::~Spool()
{
    if (!m_path.empty())
        os::remove(m_path);
}

std::string Spool::directory()
{
#if defined(_WIN32)
    const char *variables[] = {"TMP", "TEMP"};
    const char *fallback = ".";
#else
    const char *variables[] = {"TMPDIR"};
    const char *fallback = "/tmp";
#endif
    for (const char *variable : variables) {
        if (const char *value = std::getenv(variable); value && *value)
            return value;
    }
    return fallback;
}

bool Spool::fill(int input, std::string &failure)
{
    const std::string folder = directory();
    int output = -1;
    if (const int error = os::createTemporaryBeside(os::joinPath(folder, "morvik-convert-input"), m_path, output)) {
        failure = translate(Message("cannot create a temporary file in %s: %s", {quoted(folder), os::errorMessage(error)}));
        return false;
    }
    std::vector<unsigned char> buffer(64 * 1024);
    Reader read(input);
    int error = 0;
    for (;;) {
        const long got = read(buffer.data(), buffer.size());
        if (got < 0) {
            failure = os::stopSignal() != 0 ? std::string() : os::errorMessage(errno);
            break;
        }
        if (got == 0)
            break;
        if ((error = os::writeAll(output, buffer.data(), std::size_t(got))) != 0) {
            failure = os::stopSignal() != 0 ? std::string()
                                             : translate(Message("cannot write its copy %s: %s",
                                                                 {quoted(m_path), os::errorMessage(error)}));
            break;
        }
    }
    const int closeError = os::close(output);
    if (failure.empty() && os::stopSignal() == 0 && error == 0 && closeError != 0) {
        failure = translate(Message("cannot write its copy %s: %s", {quoted(m_path), os::errorMessage(closeError)}));
        return false;
    }
    return failure.empty() && os::stopSignal() == 0 && error == 0;
}

} // namespace morvik::cli
