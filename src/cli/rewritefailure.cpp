#include "rewritefailure.h"

#include "diagnostics.h"
#include "messages.h"
#include "os.h"

namespace morvik::cli {

using files::ReplacingFile;

std::string rewriteReason(int error)
{
    switch (error) {
    case ReplacingFile::notRegularFile:
        return translate("not a regular file");
    case ReplacingFile::danglingLink:
        return translate("a symbolic link to a missing file");
    case ReplacingFile::readOnly:
        return translate("the file is read-only (--force replaces it)");
    case ReplacingFile::lockedDirectory:
        return translate("its directory is append-only or immutable");
    default:
        return files::os::errorMessage(error);
    }
}

namespace {

// The step, where it says more than the system's error.
std::string stepReason(const ReplacingFile &output, int error)
{
    const std::string why = rewriteReason(error);
    switch (output.failedStep()) {
    case ReplacingFile::Step::Create:
        return formatMessage(translate("cannot create a temporary file in %s: %s"),
                             {quoted(output.directory().path()), why});
    case ReplacingFile::Step::Attributes:
        if (!output.failedAttribute().empty())
            return formatMessage(translate("cannot copy its attribute %s to the new file: %s"),
                                 {quoted(output.failedAttribute()), why});
        return formatMessage(translate("cannot give the new file its permissions: %s"), {why});
    case ReplacingFile::Step::Flush:
        return formatMessage(translate("cannot write the new file to disk: %s"), {why});
    case ReplacingFile::Step::Backup:
        return formatMessage(translate("cannot make the backup: %s"), {why});
    case ReplacingFile::Step::Rename:
        return formatMessage(translate("cannot rename the new file over it: %s"), {why});
    case ReplacingFile::Step::None:
    case ReplacingFile::Step::Open:
    case ReplacingFile::Step::Check:
        break;
    }
    return why;
}

} // namespace

std::string rewriteFailure(const ReplacingFile &output, int error, const std::string &name, const char *action,
                           const std::string &backupName)
{
    std::string leftOver;
    if (!output.leftTemporary().empty())
        leftOver = formatMessage(translate("; the temporary file %s could not be removed: %s"),
                                 {quoted(output.leftTemporary()), files::os::errorMessage(output.removeError())});
    if (error == ReplacingFile::changed)
        return translate(Message("%s changed while it was being rewritten; left as it is", {name})) + leftOver;
    // The backup is what failed: it is named, and the file is left whole.
    if (output.failedStep() == ReplacingFile::Step::Backup && !backupName.empty())
        return translate(Message("cannot write the backup %s: %s; %s is left as it was", {backupName, rewriteReason(error), name}))
               + leftOver;
    return formatMessage(translate(action), {name, stepReason(output, error) + leftOver});
}

} // namespace morvik::cli
