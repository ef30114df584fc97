#include "textfailure.h"

#include "messages.h"
#include "os.h"

namespace morvik::cli {

std::string failureMessage(const TextStream &text, int error)
{
    const auto failure = text.encodingFailure();
    return failure ? translate(*failure) : files::os::errorMessage(error);
}

std::string notTextReason(const TextStream &text)
{
    const auto failure = text.encodingFailure();
    return failure ? translate(*failure) : std::string(translate("invalid bytes"));
}

} // namespace morvik::cli
