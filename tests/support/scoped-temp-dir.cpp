#include "scoped-temp-dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <gtest/gtest.h>

#include "test-scratch.h"

namespace {

[[noreturn]] void Fail(const char* what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

ScopedTempDir::ScopedTempDir()
{
    path_ = std::filesystem::canonical(MakeScratchDir("cwd"));
    // A descriptor, not a path: a test may leave a working directory whose
    // path is too long to name.
    oldCwd_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (oldCwd_ < 0 || chdir(path_.c_str()) < 0)
        Fail("ScopedTempDir: chdir");
    oldMask_ = umask(022);
    umask(oldMask_);
}

ScopedTempDir::~ScopedTempDir()
{
    umask(mode_t(oldMask_));
    if (fchdir(oldCwd_) < 0)
        ADD_FAILURE() << "ScopedTempDir: the old working directory is gone";
    close(oldCwd_);
}
