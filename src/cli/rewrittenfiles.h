#pragma once

#include "os.h"

#include <mutex>
#include <set>
#include <utility>

// The files a run has taken to rewrite, by device and inode, so that a file reached
// twice (named twice, in a tree and by name, or through a hard link) is rewritten once:
// two jobs on one file would each read the old text, and the second backup would hold
// the first one's new text.
namespace morvik::cli {

class RewrittenFiles
{
public:
    // True the first time a file is claimed; safe on any thread.
    bool claim(const files::os::FileStatus &file);

private:
    std::mutex m_mutex;
    std::set<std::pair<unsigned long long, unsigned long long>> m_files;
};

} // namespace morvik::cli
