#include "ignorerules.h"

// A build without libgit2: no rules are read.
namespace morvik::files {

struct IgnoreRules::Repository {
};

IgnoreRules::IgnoreRules(const std::string &)
{
}

IgnoreRules::~IgnoreRules() = default;

bool IgnoreRules::available() noexcept
{
    return false;
}

bool IgnoreRules::ignores(const std::string &, bool) const
{
    return false;
}

} // namespace morvik::files
