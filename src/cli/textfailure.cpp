#include "textfailure.h"

#include "messages.h"
#include "os.h"
#include "replacefile.h"

#include <cerrno>

namespace morvik::cli {

std::string failureMessage(const TextStream &text, int error)
{
    const auto failure = text.encodingFailure();
    return failure ? translate(*failure) : files::os::errorMessage(error);
}

std::string replaceFailureMessage(int error)
{
    return error == files::ReplacingFile::notRegularFile ? std::string(translate("not a regular file"))
                                                         : files::os::errorMessage(error);
}

bool endedNotText(const TextStream &text, const StreamResult &result)
{
    // A text whose encoding was not recognised is not taken for something else.
    return result.status == StreamResult::ReadFailed && result.error == EILSEQ && !text.failedToEncode()
           && !text.unrecognisedText();
}

std::string notTextMessage(const TextStream &text, const std::string &name)
{
    const auto failure = text.encodingFailure();
    const std::string reason = failure ? translate(*failure) : std::string(translate("invalid bytes"));
    return translate(Message("%s is not text, so it is left as it was: %s", {name, reason}));
}

} // namespace morvik::cli
