#include "rewrittenfiles.h"

namespace morvik::cli {

bool RewrittenFiles::claim(const files::os::FileStatus &file)
{
    // A system that could not say which file it is: nothing to compare.
    if (file.device == 0 && file.inode == 0)
        return true;
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_files.emplace(file.device, file.inode).second;
}

} // namespace morvik::cli
