#include "ignorerules.h"

#include "os.h"

#include <git2.h>

namespace morvik::files {

struct IgnoreRules::Repository {
    git_repository *repository = nullptr;
    ~Repository()
    {
        git_repository_free(repository);
        git_libgit2_shutdown();
    }
};

IgnoreRules::IgnoreRules(const std::string &directory)
{
    std::string absolute;
    if (os::resolveLinks(directory, absolute) != 0)
        return;
    auto repository = std::make_unique<Repository>();
    git_libgit2_init();
    if (git_repository_open_ext(&repository->repository, absolute.c_str(), 0, nullptr) != 0)
        return;
    const char *workdir = git_repository_workdir(repository->repository);
    if (!workdir)
        return; // a bare repository has no work tree to ignore anything in
    std::string root = workdir;
    if (!absolute.empty() && absolute.back() != '/')
        absolute += '/';
    if (absolute.compare(0, root.size(), root) != 0)
        return;
    m_prefix = absolute.substr(root.size());
    int ignored = 0;
    if (!m_prefix.empty() && git_ignore_path_is_ignored(&ignored, repository->repository, m_prefix.c_str()) == 0
        && ignored)
        return;
    m_repository = std::move(repository);
}

IgnoreRules::~IgnoreRules() = default;

bool IgnoreRules::available() noexcept
{
    return true;
}

bool IgnoreRules::ignores(const std::string &relative, bool isDirectory) const
{
    if (!m_repository)
        return false;
    // A final '/' tells libgit2 that a pattern for directories only applies.
    const std::string path = m_prefix + relative + (isDirectory ? "/" : "");
    int ignored = 0;
    return git_ignore_path_is_ignored(&ignored, m_repository->repository, path.c_str()) == 0 && ignored;
}

} // namespace morvik::files
