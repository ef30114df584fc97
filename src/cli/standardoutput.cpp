#include "standardoutput.h"

#include "diagnostics.h"
#include "options.h"
#include "os.h"

#include <cerrno>

namespace morvik::cli {

using namespace morvik::files;

bool writeToStandardOutput(const unsigned char *data, std::size_t size)
{
    const int error = os::writeAll(os::standardOutput(), data, size);
    errno = error;
    return error == 0;
}

int outputFailed(int error)
{
    // A reader that has gone away wants no more output, and no message either.
    if (!os::isBrokenPipe(error))
        complain(translate(Message("cannot write to standard output: %s", {os::errorMessage(error)})));
    return OutputFailed;
}

} // namespace morvik::cli
