#include "replacefailure.h"

#include "diagnostics.h"
#include "os.h"

namespace morvik::cli {

std::string replaceFailureMessage(const char *pattern, const files::ReplacingFile &output, const std::string &file,
                                  int error, const std::string &backupSuffix)
{
    using Step = files::ReplacingFile::Step;
    const std::string why = files::replaceErrorMessage(error);
    switch (output.failedStep()) {
    case Step::Temporary:
        return translate(Message(pattern, {quoted(file), translate(Message("cannot create a temporary file in %s: %s",
                                                                           {quoted(files::os::directoryOf(output.target())),
                                                                            why}))}));
    case Step::Backup:
        return translate(Message("cannot write the backup %s: %s; %s is left as it was",
                                 {quoted(output.target() + backupSuffix), why, quoted(file)}));
    case Step::Target:
        break;
    }
    return translate(Message(pattern, {quoted(file), why}));
}

} // namespace morvik::cli
