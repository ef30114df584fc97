#include "rewrittenfiles.h"

namespace morvik::cli {

bool RewrittenFiles::claim(const files::os::FileStatus &file)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_files.emplace(file.device, file.inode).second;
}

} // namespace morvik::cli
